# Precompiled headers: the heavy outside headers most files of a target
# include, compiled once per target instead of once per file. A target takes
# the sets it builds on (parlo_precompile(target std asio qt gtest)); headers
# only one or two files include (Beast, Asio's SSL) stay out, as every file
# of the target would pay for loading them.
set(parlo_pch_std <algorithm> <chrono> <cstdint> <filesystem> <functional> <memory> <mutex>
    <optional> <string> <string_view> <thread> <vector> <nlohmann/json.hpp>)
set(parlo_pch_asio <boost/asio/any_io_executor.hpp> <boost/asio/as_tuple.hpp> <boost/asio/awaitable.hpp>
    <boost/asio/co_spawn.hpp> <boost/asio/deferred.hpp> <boost/asio/detached.hpp>
    <boost/asio/experimental/parallel_group.hpp> <boost/asio/io_context.hpp> <boost/asio/ip/tcp.hpp>
    <boost/asio/steady_timer.hpp> <boost/asio/strand.hpp> <boost/asio/this_coro.hpp>
    <boost/asio/use_awaitable.hpp>)
set(parlo_pch_qt <QObject> <QString> <QUrl> <QTimer> <QWidget> <QApplication>)
# The native views: Qt Widgets without the web engine.
set(parlo_pch_widgets <QObject> <QString> <QUrl> <QTimer> <QWidget> <QApplication> <QPainter>)
set(parlo_pch_gtest <gtest/gtest.h> <gmock/gmock.h>)
# Unity builds: a target's files are compiled a batch at a time as one
# file, so the headers and the templates the files share are compiled once
# per batch: a cold build takes about half the time. Files of the per-OS
# folders (linux/, windows/) stay single: the system headers they include
# bring macros (Xlib's Status and None, <windows.h>'s) that must not reach
# the next file. Files that define the same name in an unnamed namespace
# cannot share a batch: all but one of them are named after SINGLE (paths
# from the top folder) and compiled alone; a target whose files cannot share
# batches at all turns them off with
# set_target_properties(<target> PROPERTIES UNITY_BUILD OFF).
# -DPARLO_UNITY_BUILD=OFF builds file by file (quicker after a small edit).
option(PARLO_UNITY_BUILD "Compile each target's files in batches (quicker cold builds)" ON)
function(parlo_unity target)
  cmake_parse_arguments(U "" "" "SINGLE" ${ARGN})
  if(NOT PARLO_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # A batch includes its files, so g++ takes a coroutine frame holding a type
  # of a file's unnamed namespace for a header's and warns; it is not one.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(srcs ${target} SOURCES)
  foreach(f IN LISTS srcs)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${f}")
    if(rel MATCHES "(^|/)(linux|windows)/" OR rel IN_LIST U_SINGLE)
      set_source_files_properties(${f} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

function(parlo_precompile target)
  set(headers)
  foreach(set IN LISTS ARGN)
    list(APPEND headers ${parlo_pch_${set}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# A module library is every .cpp in its folders. Files inside a folder named
# exactly "linux" or "windows" belong to that system and are left out when
# building for the other one; no other folder carries either name.
function(parlo_collect_sources out)
  # A folder inside another one that cmake/layers.txt lists on its own
  # (ui/views inside ui) belongs to its own library, not to the outer one.
  file(STRINGS "${CMAKE_SOURCE_DIR}/cmake/layers.txt" layer_lines REGEX "^[^#]")
  set(layer_dirs)
  foreach(line IN LISTS layer_lines)
    string(REGEX MATCH "^([^ ]+)" matched "${line}")
    list(APPEND layer_dirs "src/${CMAKE_MATCH_1}")
  endforeach()
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
    foreach(f IN LISTS found)
      file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${f}")
      set(owned_elsewhere FALSE)
      foreach(other IN LISTS layer_dirs)
        if(NOT other STREQUAL dir AND rel MATCHES "^${other}/" AND other MATCHES "^${dir}/")
          set(owned_elsewhere TRUE)
        endif()
      endforeach()
      if(owned_elsewhere)
        continue()
      endif()
      if(WIN32 AND rel MATCHES "(^|/)linux/")
        continue()
      endif()
      if(NOT WIN32 AND rel MATCHES "(^|/)windows/")
        continue()
      endif()
      list(APPEND result "${f}")
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The folders of src/ that cmake/layers.txt puts into library `lib`, in
# layer order, as paths from the top folder.
function(parlo_layer_dirs lib out)
  file(STRINGS "${CMAKE_SOURCE_DIR}/cmake/layers.txt" lines REGEX "^[^#]")
  set(dirs)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([^ ]+) +([^ ]+)$" matched "${line}")
    if(NOT matched)
      message(FATAL_ERROR "cmake/layers.txt: cannot read the line \"${line}\"")
    endif()
    if(CMAKE_MATCH_2 STREQUAL lib)
      list(APPEND dirs "src/${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# A module library: the folders cmake/layers.txt gives it, linked to LIBS.
function(parlo_module name)
  cmake_parse_arguments(M "" "" "LIBS;PCH;SINGLE" ${ARGN})
  parlo_layer_dirs(${name} dirs)
  if(NOT dirs)
    message(FATAL_ERROR "cmake/layers.txt gives no folder to ${name}")
  endif()
  parlo_collect_sources(srcs ${dirs})
  if(NOT srcs)
    # A module with no sources yet is only its headers and dependencies.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${M_LIBS})
    return()
  endif()
  # mingw-w64's ar and ranlib take many minutes over the huge "big object"
  # files of the Asio code, so the cross build links the objects directly.
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    add_library(${name} OBJECT ${srcs})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${M_LIBS})
  parlo_precompile(${name} ${M_PCH})
  parlo_unity(${name} SINGLE ${M_SINGLE})
endfunction()

# tests/<dir>/*.cpp become one GoogleTest program, test_<dir>, linked to lib,
# with the precompiled header sets that follow (and SINGLE files, as above).
function(parlo_tests dir lib)
  cmake_parse_arguments(T "" "" "SINGLE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${dir} ${srcs} ${parlo_test_endpoints})
  target_include_directories(test_${dir} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${dir} PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${dir} PRIVATE PARLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  parlo_precompile(test_${dir} ${T_UNPARSED_ARGUMENTS} gtest)
  parlo_unity(test_${dir} SINGLE ${T_SINGLE})
  gtest_discover_tests(test_${dir} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${dir})
endfunction()

# bench/<name>.cpp becomes bench_<name>, linked to the module it measures.
function(parlo_benchmark name lib)
  add_executable(bench_${name} "${CMAKE_SOURCE_DIR}/bench/${name}.cpp")
  target_link_libraries(bench_${name} PRIVATE ${lib} benchmark::benchmark)
endfunction()

# The Windows test program, test_windows: tests/windows/*.cpp and the shared
# tests that need nothing but the standard library, run as one program (under
# Wine when cross-built, where each start of a program costs most).
function(parlo_windows_tests)
  if(NOT TARGET GTest::gtest)
    find_package(GTest REQUIRED)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/windows/*.cpp")
  list(APPEND srcs
    ${CMAKE_SOURCE_DIR}/tests/core/error_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/core/ids_and_time_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/core/log_test.cpp)
  add_executable(test_windows ${srcs} ${parlo_test_endpoints})
  target_include_directories(test_windows PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # The Win32 window parts are in the shell library when the program is built.
  if(TARGET parlo_win32_window_parts)
    set(win32_window_parts parlo_win32_window_parts)
  else()
    set(win32_window_parts parlo_shell)
  endif()
  # (The cross build's modules are object libraries: each is named here.)
  target_link_libraries(test_windows PRIVATE parlo_core parlo_transport parlo_discord parlo_commands crypt32
    GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_windows PRIVATE PARLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PARLO_PANIC_CHILD="$<TARGET_FILE_NAME:windows_panic_child>"
    PARLO_SAVE_CHILD="$<TARGET_FILE_NAME:windows_save_child>"
    PARLO_HTTPS_CHILD="$<TARGET_FILE_NAME:windows_https_child>")
  parlo_precompile(test_windows std asio gtest)
  add_test(NAME test_windows COMMAND test_windows)
  # A program that fails for real, so the tests can read the PANIC line it leaves.
  add_executable(windows_panic_child ${CMAKE_SOURCE_DIR}/tests/windows/helpers/panic_child.cpp)
  target_link_libraries(windows_panic_child PRIVATE parlo_core)
  # And one killed in the middle of a save.
  add_executable(windows_save_child ${CMAKE_SOURCE_DIR}/tests/windows/helpers/save_child.cpp)
  target_link_libraries(windows_save_child PRIVATE parlo_core)
  # And one that makes a single HTTPS request in a fresh process.
  add_executable(windows_https_child ${CMAKE_SOURCE_DIR}/tests/windows/helpers/https_child.cpp)
  target_include_directories(windows_https_child PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(windows_https_child PRIVATE parlo_core parlo_transport parlo_discord)
  add_dependencies(test_windows windows_panic_child windows_save_child windows_https_child)

  # The shell's Win32 pieces, apart because their windows need a display
  # (and it links quickly: no network code).
  file(GLOB desktop_srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/windows/desktop/*.cpp")
  add_executable(test_windows_desktop ${desktop_srcs})
  target_include_directories(test_windows_desktop PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_windows_desktop PRIVATE parlo_core ${win32_window_parts} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_windows_desktop PRIVATE
    PARLO_LOCK_CHILD="$<TARGET_FILE_NAME:windows_lock_child>")
  add_test(NAME test_windows_desktop COMMAND test_windows_desktop)
  # A process that holds the single-instance lock until it is killed.
  add_executable(windows_lock_child ${CMAKE_SOURCE_DIR}/tests/windows/helpers/lock_child.cpp)
  target_link_libraries(windows_lock_child PRIVATE parlo_core ${win32_window_parts})
  add_dependencies(test_windows_desktop windows_lock_child)
endfunction()

# Writes the source that defines the token endpoints' hosts and certificate
# authority and the built-in application ID (build_config.hpp) for one kind
# of program; `out` gets its path.
function(parlo_build_endpoints out what discord_api_host signin_host ca_file client_id)
  set(PARLO_ENDPOINTS_FOR "${what}")
  set(PARLO_ENDPOINTS_CLIENT_ID "${client_id}")
  set(PARLO_ENDPOINTS_DISCORD_API_HOST "${discord_api_host}")
  set(PARLO_ENDPOINTS_SIGNIN_HOST "${signin_host}")
  set(PARLO_ENDPOINTS_CA_FILE "${ca_file}")
  set(file "${CMAKE_BINARY_DIR}/generated/${out}.cpp")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/build_endpoints.cpp.in" "${file}" @ONLY)
  set(${out} "${file}" PARENT_SCOPE)
endfunction()
