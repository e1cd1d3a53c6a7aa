# The Debian package, made in the build folder by `cpack -G DEB`: what
# install.cmake and man/ install, under /usr, stripped, its library
# dependencies worked out by dpkg-shlibdeps from the programs themselves;
# cmake/package_files.cmake adds what Debian asks of a package (the
# changelog, the copyright file, compressed manual pages). lintian passes it.
set(EMBERS_MAINTAINER "Unnamed maintainer <maintainer@embers.invalid>" CACHE STRING
    "The Debian package's Maintainer, as 'Name <address>'; the default is a placeholder to replace")
set(CPACK_PACKAGE_NAME embers)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${EMBERS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${EMBERS_MAINTAINER}")
# The summary, then the long description in lines of at most 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "glowing particles from the black pixels of a 320x200 picture
A classic full-screen VGA effect: the black pixels of a 320 x 200 picture
become glowing particles that swirl in towards the centre, scatter and fade,
then fly home and dim away, in a black-red-orange palette. Every frame comes
out the same on every processor for the same picture and seed.

Three programs: embers plays the effect in a window or on the whole screen,
on a picture dropped on it too; embers-render records it as a GIF, PNG
frames, a video (through ffmpeg) or raw frames; embers-prepare turns any
picture (PNG, JPEG, GIF, WebP, SVG and more) or a few words of text into a
picture the effect takes.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Video goes through the ffmpeg program and --text needs a font, found at run time.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, fonts-dejavu-core")
configure_file(data/package/changelog.in ${PROJECT_BINARY_DIR}/package/changelog @ONLY)
set(CPACK_EMBERS_PACKAGE_FILES "${PROJECT_SOURCE_DIR}/data/package")
set(CPACK_EMBERS_CHANGELOG "${PROJECT_BINARY_DIR}/package/changelog")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_files.cmake)
include(CPack)
