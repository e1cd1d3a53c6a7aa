# Run at install time, after install.cmake has set EMBERS_BINDIR and
# EMBERS_HACKS: links the player into xscreensaver's folder of hacks, by a
# path relative to that folder, so that the link holds wherever the whole
# tree is unpacked (a prefix, DESTDIR, the package's /usr).
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE prefix)
cmake_path(ABSOLUTE_PATH EMBERS_BINDIR BASE_DIRECTORY "${prefix}" OUTPUT_VARIABLE bindir)
cmake_path(ABSOLUTE_PATH EMBERS_HACKS BASE_DIRECTORY "${prefix}" OUTPUT_VARIABLE hacks)
cmake_path(RELATIVE_PATH bindir BASE_DIRECTORY "${hacks}" OUTPUT_VARIABLE player)
set(link "$ENV{DESTDIR}${hacks}/embers")
message(STATUS "Installing: ${link} -> ${player}/embers")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${hacks}")
file(CREATE_LINK "${player}/embers" "${link}" SYMBOLIC)
