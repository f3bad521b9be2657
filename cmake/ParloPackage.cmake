# Installing the program as a Linux desktop program, and the Debian package
# that CPack builds from the same install rules (`cpack --preset release`).
include(GNUInstallDirs)

set(PARLO_PACKAGE_MAINTAINER "Tamber <parlo@tamber.dev>" CACHE STRING "Maintainer named in the Debian package (Name <address>)")

# `install` and `cpack` install only what is built; they do not build every
# test and benchmark of the preset first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(parlo_id "com.tamber.parlo")
set(parlo_linux "${CMAKE_SOURCE_DIR}/packaging/linux")
set(parlo_generated "${CMAKE_BINARY_DIR}/packaging")

# The release date in the metadata and the changelog is the build's date, or
# SOURCE_DATE_EPOCH's for a reproducible build.
string(TIMESTAMP PARLO_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP parlo_weekday "%a" UTC)
string(TIMESTAMP parlo_day "%d %b %Y %H:%M:%S" UTC)
set(PARLO_RELEASE_DATE_RFC2822 "${parlo_weekday}, ${parlo_day} +0000")

configure_file("${parlo_linux}/${parlo_id}.metainfo.xml.in" "${parlo_generated}/${parlo_id}.metainfo.xml" @ONLY)
configure_file("${parlo_linux}/changelog.in" "${parlo_generated}/changelog" @ONLY)
# Debian keeps the changelog and the manual page gzipped, without a timestamp.
foreach(doc changelog:${parlo_generated}/changelog parlo.1:${parlo_linux}/parlo.1)
  string(REPLACE ":" ";" doc "${doc}")
  list(GET doc 0 name)
  list(GET doc 1 source)
  execute_process(COMMAND gzip -9 -n -c "${source}"
                  OUTPUT_FILE "${parlo_generated}/${name}.gz"
                  RESULT_VARIABLE gzip_failed)
  if(gzip_failed)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${parlo_linux}/${parlo_id}.metainfo.xml.in" "${parlo_linux}/changelog.in" "${parlo_linux}/parlo.1")

install(TARGETS parlo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${parlo_linux}/${parlo_id}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${parlo_generated}/${parlo_id}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(icon 128x128.png:128x128 128x128@2x.png:256x256 512x512.png:512x512)
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES "${CMAKE_SOURCE_DIR}/icons/${file}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps" RENAME "${parlo_id}.png")
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/icons/parlo.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME "${parlo_id}.svg")
install(FILES "${parlo_generated}/parlo.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${parlo_linux}/copyright" "${parlo_generated}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "parlo")
set(CPACK_PACKAGE_VENDOR "Tamber")
set(CPACK_PACKAGE_CONTACT "${PARLO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "overlay of your Discord voice channel")
set(CPACK_PACKAGE_DESCRIPTION "Parlo floats a small always-on-top window above games and other programs
that shows who is in your Discord voice channel and who of them is speaking,
with mute and deafen marks, join and leave highlights and a per-member volume
card. It talks only to the Discord desktop client on the same computer.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://parlo.tamber.dev/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The libraries the program links come from dpkg-shlibdeps; Qt loads the X11
# platform plugin and the image-format plugins (the members' WebP pictures)
# at run time, which no linked library names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins")
include(CPack)
