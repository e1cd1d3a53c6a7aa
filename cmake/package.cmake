# The Debian package, made in the build folder by `cpack -G DEB`: what
# install.cmake and man/ install, under /usr, stripped, its library
# dependencies worked out by dpkg-shlibdeps from the programs themselves.
set(CPACK_PACKAGE_NAME embers)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The embers maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "glowing particles from the black pixels of a 320x200 picture")
set(CPACK_PACKAGE_DESCRIPTION
    "A classic full-screen VGA effect: the black pixels of a 320 x 200 picture become glowing particles that swirl \
in towards the centre, scatter and fade, then fly home and dim away, in a black-red-orange palette. embers plays it \
in a window, embers-render records it (GIF, PNG, video, raw frames) and embers-prepare turns any picture or a line \
of text into one the effect takes.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Video goes through the ffmpeg program and --text needs a font, found at run time.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, fonts-dejavu-core")
include(CPack)
