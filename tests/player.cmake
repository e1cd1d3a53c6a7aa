# The window player: its console and command line, its geometry and colours,
# and real windows under Xvfb.
if(TARGET embers)
  embers_test(player_tests
    SOURCES test_player_console.cpp test_player_layout.cpp
    LIBS embers_run embers_sdl_display)
  target_include_directories(player_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/player)
  add_dependencies(player_tests embers)

  find_package(X11 REQUIRED)
  find_package(PNG REQUIRED)
  embers_test(player_window_tests
    SOURCES test_player_window.cpp
    LIBS embers_run X11::X11 X11::Xtst PNG::PNG)
  target_include_directories(player_window_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/player)
  add_dependencies(player_window_tests embers)
endif()
