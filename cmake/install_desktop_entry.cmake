# Run at install time, after install.cmake has set EMBERS_DESKTOP_ENTRY,
# EMBERS_STAGING, EMBERS_BINDIR and EMBERS_DATADIR: writes the desktop entry
# with the installed paths of the player and its samples, and installs it.
# A relative prefix (cmake --install build --prefix dir) is taken from the
# folder cmake was started in, as the files themselves are.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE prefix)
cmake_path(ABSOLUTE_PATH EMBERS_BINDIR BASE_DIRECTORY "${prefix}" OUTPUT_VARIABLE EMBERS_PLAYER_DIR)
cmake_path(ABSOLUTE_PATH EMBERS_DATADIR BASE_DIRECTORY "${prefix}" OUTPUT_VARIABLE EMBERS_DATA_DIR)
set(EMBERS_PLAYER "${EMBERS_PLAYER_DIR}/embers")
set(EMBERS_SAMPLES "${EMBERS_DATA_DIR}/embers/samples")
# One staging folder per destination, so that installs side by side (a
# prefix and a package) never write each other's entry.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(entry "${EMBERS_STAGING}/desktop-${destination}/embers.desktop")
configure_file("${EMBERS_DESKTOP_ENTRY}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${EMBERS_DATA_DIR}/applications" TYPE FILE FILES "${entry}")
