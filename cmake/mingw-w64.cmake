# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the -posix
# compilers: std::thread and friends need the POSIX threading model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt for mingw-w64 (tools/windows-qt, unpacked by the Windows test step), when
# there is one: it is found like the system's own headers, and its host tools
# (moc, rcc) are Debian's Qt of the same version in /usr.
if(PARLO_WINDOWS_QT AND EXISTS "${PARLO_WINDOWS_QT}/lib/cmake/Qt6/Qt6Config.cmake")
  list(PREPEND CMAKE_FIND_ROOT_PATH "${PARLO_WINDOWS_QT}")
  list(PREPEND CMAKE_PREFIX_PATH "${PARLO_WINDOWS_QT}/lib/cmake")
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PARLO_WINDOWS_QT)
endif()

# ctest starts the test programs through Wine.
# (Debian keeps wine64 out of PATH unless the "wine" wrapper package is installed.)
find_program(PARLO_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(PARLO_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PARLO_WINE64}")
endif()
