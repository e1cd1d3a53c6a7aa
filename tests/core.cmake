embers_test(core_tests
  SOURCES test_display.cpp test_bitmap.cpp test_blur.cpp test_random.cpp test_effect.cpp test_run.cpp
  LIBS embers_run)
add_dependencies(core_tests embers-render)
