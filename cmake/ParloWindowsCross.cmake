# The program needs Qt for mingw-w64 (tools/windows-qt); without it only the
# Qt-free libraries and their tests are built.
if(NOT (PARLO_WINDOWS_QT AND EXISTS "${PARLO_WINDOWS_QT}/lib/cmake/Qt6/Qt6Config.cmake"))
  message(STATUS "no Qt for Windows in PARLO_WINDOWS_QT: building without the program")
  set(PARLO_BUILD_APP OFF)
endif()

# What the mingw-w64 cross build takes from the Linux host: Boost and
# nlohmann/json are header-only, so Debian's headers serve both systems. Only
# those two folders are exposed (the rest of /usr/include is Linux's own and
# breaks the Windows C headers), and GoogleTest is built from Debian's
# sources with the cross compiler.
set(parlo_host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${parlo_host_headers}")
foreach(dir boost nlohmann)
  if(NOT EXISTS "${parlo_host_headers}/${dir}")
    file(CREATE_LINK "/usr/include/${dir}" "${parlo_host_headers}/${dir}" SYMBOLIC)
  endif()
endforeach()

add_library(parlo_host_boost INTERFACE)
target_include_directories(parlo_host_boost SYSTEM INTERFACE "${parlo_host_headers}")
add_library(Boost::headers ALIAS parlo_host_boost)

add_library(parlo_host_json INTERFACE)
target_include_directories(parlo_host_json SYSTEM INTERFACE "${parlo_host_headers}")
add_library(nlohmann_json::nlohmann_json ALIAS parlo_host_json)

# The WebSocket client's object file has more sections than COFF allows by default.
add_compile_options(-Wa,-mbig-obj)
# The programs carry their C and C++ runtimes, so Wine (or a bare Windows)
# runs them without the compiler's DLLs beside them.
add_link_options(-static -static-libgcc -static-libstdc++)
# In C++23 mode g++ 12's <typeinfo> defines type_info::operator== inline, and
# the static libstdc++ for mingw-w64 defines it too; the two are the same.
add_link_options(-Wl,--allow-multiple-definition)

if(PARLO_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  # (It names its targets GTest::gtest, GTest::gmock and GTest::gtest_main.)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()
