# Fails when the map model makes a GL call of its own: the model's drawing
# goes through GLDraw(), and what draws from GL objects lives in the
# renderer (src/render).
cmake_minimum_required(VERSION 3.20)
file(GLOB_RECURSE Sources "${SOURCE_DIR}/src/blockmap/*.cpp" "${SOURCE_DIR}/src/blockmap/*.h")
set(Found "")
foreach(File IN LISTS Sources)
  get_filename_component(Name "${File}" NAME)
  file(STRINGS "${File}" Lines REGEX "(^|[^A-Za-z0-9_])gl[A-Z][A-Za-z0-9]*\\(")
  foreach(Line IN LISTS Lines)
    string(STRIP "${Line}" Line)
    string(APPEND Found "\n  ${Name}: ${Line}")
  endforeach()
endforeach()
if(Found)
  message(FATAL_ERROR "src/blockmap makes raw GL calls (draw through GLDraw() or the renderer):${Found}")
endif()
