# Bad input and faults: the loader's table of bad and odd pictures and
# embers-render's command line.
embers_test(robust_loader_tests SOURCES test_robust_loader.cpp LIBS embers_bitmap)
target_include_directories(robust_loader_tests PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
add_dependencies(robust_loader_tests embers-make-corpus)

embers_test(robust_render_cli_tests SOURCES test_robust_render_cli.cpp)
target_include_directories(robust_render_cli_tests PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
add_dependencies(robust_render_cli_tests embers-render)

if(TARGET embers-prepare)
  embers_test(robust_prepare_cli_tests SOURCES test_robust_prepare_cli.cpp LIBS embers_bitmap)
  target_include_directories(robust_prepare_cli_tests PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  add_dependencies(robust_prepare_cli_tests embers-prepare)
endif()

if(TARGET embers_recorder)
  embers_test(robust_recorder_fault_tests SOURCES test_robust_recorder_faults.cpp)
  target_include_directories(robust_recorder_fault_tests PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  add_dependencies(robust_recorder_fault_tests embers-render)
endif()

# The player ended in each phase; about 47 s of real time, run in parallel.
if(TARGET embers)
  find_package(X11 REQUIRED)
  embers_test(robust_player_fault_tests SOURCES test_robust_player_faults.cpp LIBS X11::X11 X11::Xtst)
  target_include_directories(robust_player_fault_tests PRIVATE ${PROJECT_SOURCE_DIR}/fuzz ${CMAKE_CURRENT_SOURCE_DIR}/player)
  add_dependencies(robust_player_fault_tests embers)
endif()
