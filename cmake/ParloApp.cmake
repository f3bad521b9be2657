# The desktop program: Qt window shell around the modules.
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network WebEngineCore WebEngineWidgets WebChannel)
find_package(X11 REQUIRED)

parlo_module(parlo_shell
  DIRS src/lib src/windows src/mouse_chord src/discord_watch src/commands
  LIBS parlo_discord Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network
       Qt6::WebEngineCore Qt6::WebEngineWidgets Qt6::WebChannel X11::X11)

add_executable(parlo src/main.cpp)
target_link_libraries(parlo PRIVATE parlo_shell)
