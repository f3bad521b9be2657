# The desktop program: Qt window shell around the modules.
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network)
if(WIN32)
  set(parlo_window_system_libs user32 shell32)
else()
  # GIO for the desktop's animation setting (GSettings).
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
  set(parlo_window_system_libs X11::X11 X11::Xi X11::Xext PkgConfig::GIO)
endif()

# The program's icons are compiled into it, under the prefix /icons.
set(parlo_qrc "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/icons\">\n")
foreach(icon 512x512.png 128x128.png)
  if(EXISTS "${CMAKE_SOURCE_DIR}/icons/${icon}")
    string(APPEND parlo_qrc "  <file alias=\"${icon}\">${CMAKE_SOURCE_DIR}/icons/${icon}</file>\n")
  endif()
endforeach()
string(APPEND parlo_qrc "</qresource>\n</RCC>\n")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/parlo_icons.qrc" CONTENT "${parlo_qrc}")

# The native views (overlay, user card, avatars): Qt Widgets and the network,
# no web engine.
parlo_module(parlo_views
  LIBS parlo_discord Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network
  PCH std widgets)

parlo_module(parlo_shell
  LIBS parlo_commands parlo_views Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network ${parlo_window_system_libs}
  PCH std asio qt)

# The resources live in the executable (a static library would drop their
# registration). They are compiled once, into objects that both programs
# below link.
add_library(parlo_program_objects OBJECT src/main.cpp "${CMAKE_BINARY_DIR}/generated/parlo_icons.qrc")
target_link_libraries(parlo_program_objects PUBLIC parlo_shell)

add_executable(parlo $<TARGET_OBJECTS:parlo_program_objects>)
target_link_libraries(parlo PRIVATE parlo_shell)

# The program the full-program tests run (build/<preset>/e2e/parlo, named
# like the shipped one so its windows carry the same class): the same objects
# with the test endpoints, whose hosts are "localhost" (a port from
# PARLO_TEST_TOKEN_HOST) and whose certificate authority is the one the
# simulator writes into build/<preset>/sim-certs. Only `parlo` is installed.
if(NOT WIN32)
  parlo_build_endpoints(parlo_e2e_endpoints "the full-program tests"
    localhost localhost "${CMAKE_BINARY_DIR}/sim-certs/ca.pem" "${PARLO_TEST_CLIENT_ID}")
  # It also carries the inspection the tests read the windows through
  # (tests/e2e/inspect), which registers itself before main runs.
  file(GLOB parlo_e2e_inspection CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/e2e/inspect/*.cpp")
  add_executable(parlo_e2e $<TARGET_OBJECTS:parlo_program_objects> ${parlo_e2e_endpoints} ${parlo_e2e_inspection})
  target_link_libraries(parlo_e2e PRIVATE parlo_shell parlo_views)
  set_target_properties(parlo_e2e PROPERTIES OUTPUT_NAME parlo RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/e2e")
endif()
if(WIN32)
  # A windowed program (no console), with its icon, version and manifest.
  include(cmake/ParloWindowsResources.cmake)
  parlo_windows_resources(parlo)
endif()

include(cmake/ParloPackage.cmake)
