# Run at install time, after install.cmake has set EMBERS_DATA_TEMPLATES
# (pairs of a template and the folder under the data directory it goes
# to), EMBERS_STAGING, EMBERS_BINDIR and EMBERS_DATADIR: writes the
# player's desktop entry, its screensaver entry and xscreensaver's settings
# for it with the installed paths of the player and its samples, and
# installs them. A relative prefix (cmake --install build --prefix dir) is
# taken from the folder cmake was started in, as the files themselves are.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE prefix)
cmake_path(ABSOLUTE_PATH EMBERS_BINDIR BASE_DIRECTORY "${prefix}" OUTPUT_VARIABLE EMBERS_PLAYER_DIR)
cmake_path(ABSOLUTE_PATH EMBERS_DATADIR BASE_DIRECTORY "${prefix}" OUTPUT_VARIABLE EMBERS_DATA_DIR)
set(EMBERS_PLAYER "${EMBERS_PLAYER_DIR}/embers")
set(EMBERS_SAMPLES "${EMBERS_DATA_DIR}/embers/samples")
# One staging folder per destination, so that installs side by side (a
# prefix and a package) never write each other's files.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
while(EMBERS_DATA_TEMPLATES)
  list(POP_FRONT EMBERS_DATA_TEMPLATES template folder)
  cmake_path(GET template STEM LAST_ONLY name)  # embers.desktop.in: embers.desktop
  set(staged "${EMBERS_STAGING}/${destination}/${folder}/${name}")
  configure_file("${template}" "${staged}" @ONLY)
  file(INSTALL DESTINATION "${EMBERS_DATA_DIR}/${folder}" TYPE FILE FILES "${staged}")
endwhile()
