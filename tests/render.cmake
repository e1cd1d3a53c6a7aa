find_package(PNG REQUIRED)
find_package(GIF REQUIRED)

embers_test(render_encoder_tests
  SOURCES test_render_atomic.cpp test_render_png.cpp test_render_encoders.cpp
  LIBS embers_recorder PNG::PNG GIF::GIF)

embers_test(render_command_tests
  SOURCES test_render_command.cpp
  LIBS embers_recorder PNG::PNG GIF::GIF)
add_dependencies(render_command_tests embers-render)
