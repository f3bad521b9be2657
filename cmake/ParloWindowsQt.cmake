# The parts of the cross build that need Qt for mingw-w64 beyond the program
# (ParloApp.cmake): the native views' tests, and the shell's Windows files
# that use Qt in a test program of their own. Under Wine the programs find
# Qt's DLLs and the C++ runtime's through WINEPATH.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Test)

if(TARGET parlo)
  # The cross build's modules are object libraries, whose objects only a
  # target that names them links.
  target_link_libraries(parlo PRIVATE parlo_core parlo_transport parlo_discord parlo_commands parlo_views parlo_shell)
endif()
# The programs that link Qt take the C++ runtime from the same DLLs as Qt's
# own DLLs do, not a static copy of their own beside them.
function(parlo_shared_runtime target)
  get_target_property(options ${target} LINK_OPTIONS)
  list(REMOVE_ITEM options -static -static-libgcc -static-libstdc++ -Wl,--allow-multiple-definition)
  set_target_properties(${target} PROPERTIES LINK_OPTIONS "${options}")
endfunction()
if(TARGET parlo)
  parlo_shared_runtime(parlo)
endif()

if(NOT TARGET parlo_views)
  parlo_module(parlo_views
    LIBS parlo_discord Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network
    PCH std widgets)
  set_target_properties(parlo_views PROPERTIES AUTOMOC ON)
endif()

add_library(parlo_win32_qt_parts OBJECT
  src/ui/windows/system_opener.cpp
  src/ui/windows/raise_window.cpp
  src/ui/windows/external_overlay.cpp
  src/app/windows/instance_lock.cpp)
target_link_libraries(parlo_win32_qt_parts PUBLIC parlo_core Qt6::Core Qt6::Gui Qt6::Widgets user32 shell32)

# Where Wine finds the DLLs the Qt programs need: Qt's and the C++ runtime's.
set(parlo_mingw_runtime_dir "/usr/lib/gcc/x86_64-w64-mingw32/12-posix")
set(PARLO_WINEPATH "Z:${PARLO_WINDOWS_QT}/bin;Z:${parlo_mingw_runtime_dir};Z:/usr/x86_64-w64-mingw32/lib")
string(REPLACE "/" "\\" PARLO_WINEPATH "${PARLO_WINEPATH}")
# (The test step starts the whole program with it too.)
file(WRITE "${CMAKE_BINARY_DIR}/wine-dll-path.txt" "${PARLO_WINEPATH}\n")
# The version the zip and the installer are named and stamped with.
file(WRITE "${CMAKE_BINARY_DIR}/package-version.txt" "${PROJECT_VERSION}\n")
# (Kept whole where a test's environment takes it: a list would split it.)
string(REPLACE ";" "\\;" PARLO_WINEPATH "${PARLO_WINEPATH}")

if(PARLO_BUILD_TESTS)
  enable_testing()
  # One program, started once: under Wine each start costs most.
  file(GLOB view_test_srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/views/*.cpp")
  add_executable(test_views ${view_test_srcs} ${parlo_test_endpoints})
  set_target_properties(test_views PROPERTIES AUTOMOC ON)
  target_include_directories(test_views PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_views PRIVATE parlo_views parlo_discord parlo_transport parlo_core Qt6::Test
    GTest::gtest GTest::gmock)
  target_compile_definitions(test_views PRIVATE PARLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  parlo_precompile(test_views std widgets gtest)
  parlo_unity(test_views)
  # On the windows platform: Wine gives it the system fonts that the offscreen
  # one lacks on Windows.
  parlo_shared_runtime(test_views)
  add_test(NAME test_views COMMAND test_views -platform windows)
  set_tests_properties(test_views PROPERTIES ENVIRONMENT "WINEPATH=${PARLO_WINEPATH}")

  # For the whole program under Wine (the test step starts them): Discord's
  # side of the IPC pipe, and what Windows itself knows of a window.
  add_executable(windows_discord_peer ${CMAKE_SOURCE_DIR}/tests/windows/program/discord_peer.cpp)
  target_link_libraries(windows_discord_peer PRIVATE nlohmann_json::nlohmann_json)
  add_executable(windows_window_probe ${CMAKE_SOURCE_DIR}/tests/windows/program/window_probe.cpp)
  set_target_properties(windows_discord_peer windows_window_probe PROPERTIES AUTOMOC OFF)

  # The shell's Windows files that use Qt.
  file(GLOB shell_part_test_srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/windows/qt/*.cpp")
  add_executable(test_windows_qt ${shell_part_test_srcs})
  target_include_directories(test_windows_qt PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_windows_qt PRIVATE parlo_win32_qt_parts parlo_win32_window_parts GTest::gtest)
  parlo_shared_runtime(test_windows_qt)
  add_test(NAME test_windows_qt COMMAND test_windows_qt)
  set_tests_properties(test_windows_qt PROPERTIES ENVIRONMENT "WINEPATH=${PARLO_WINEPATH}")
endif()
