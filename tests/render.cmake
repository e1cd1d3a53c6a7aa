find_package(PNG REQUIRED)

embers_test(render_encoder_tests
  SOURCES test_render_atomic.cpp test_render_png.cpp
  LIBS embers_encoders PNG::PNG)
