embers_test(speed_tests
  SOURCES test_speed_blur.cpp test_speed_effect.cpp
  LIBS embers_run)
