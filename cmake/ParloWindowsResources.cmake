# The Windows program's resources: the icon (icons/parlo.ico when there is
# one, else made from icons/512x512.png when ImageMagick is at hand), the
# version block and the application manifest (per-monitor DPI awareness v2,
# UTF-8 as the active code page, Windows 10 and later).
function(parlo_windows_resources target)
  set(gen "${CMAKE_BINARY_DIR}/generated")
  set(PARLO_ICON_FILE "${CMAKE_SOURCE_DIR}/icons/parlo.ico")
  if(NOT EXISTS "${PARLO_ICON_FILE}")
    # On a Windows host `convert` is the system's file-system converter:
    # there only ImageMagick 7's `magick` will do.
    if(CMAKE_HOST_WIN32)
      find_program(PARLO_CONVERT magick)
    else()
      find_program(PARLO_CONVERT NAMES magick convert)
    endif()
    set(PARLO_ICON_FILE "")
    if(PARLO_CONVERT)
      execute_process(COMMAND "${PARLO_CONVERT}" "${CMAKE_SOURCE_DIR}/icons/512x512.png"
                              -define icon:auto-resize=256,64,48,32,16 "${gen}/parlo.ico"
                      RESULT_VARIABLE made)
      if(made EQUAL 0 AND EXISTS "${gen}/parlo.ico")
        set(PARLO_ICON_FILE "${gen}/parlo.ico")
      endif()
    endif()
    if(NOT PARLO_ICON_FILE)
      message(WARNING "no ImageMagick to make the icon from icons/512x512.png: parlo.exe gets none")
    endif()
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/parlo.manifest.in ${gen}/parlo.manifest @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/parlo.rc.in ${gen}/parlo.rc @ONLY)
  if(PARLO_ICON_FILE)
    file(APPEND ${gen}/parlo.rc "1 ICON \"${PARLO_ICON_FILE}\"\n")
  endif()
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  target_sources(${target} PRIVATE ${gen}/parlo.rc)
  if(MSVC)
    # The manifest is in the resource file; the linker must not add its own.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
endfunction()
