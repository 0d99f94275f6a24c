# `cpack` (or `cmake --build build --target package`) makes a Debian package of the installed tree.
# Its dependencies are read from the programs' linked libraries by dpkg-shlibdeps, so they name
# the runtime packages of the system it is built on (Debian 12).
set(MARTEN_PACKAGE_MAINTAINER "Marten Video Converter developers <packages@marten-video-converter.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marten-video-converter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Marten Video Converter")
set(CPACK_PACKAGE_CONTACT "${MARTEN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video and audio converter for devices, discs and the web")
set(CPACK_PACKAGE_DESCRIPTION
    "Marten Video Converter converts a list of video and audio files with an
output profile for a phone, player, game console, disc or format, with
cropping, trimming, picture effects, live progress and preview. The
command-line converter marten-convert uses the same profiles.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug information stays in the build tree: the package is a tenth of the size.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Wayland sessions get a native window; folders and web pages open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, xdg-utils")
if(MARTEN_HOME_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MARTEN_HOME_URL})
endif()
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
