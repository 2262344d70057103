# "Try the game": tunorama-build --preview serves a fixture project's game, played in headless Chromium.
find_program(NODE_EXECUTABLE NAMES node nodejs)
if(NODE_EXECUTABLE)
  add_test(NAME preview_browser
    COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_SOURCE_DIR}/template/test/preview/
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/template)
  set_tests_properties(preview_browser PROPERTIES LABELS preview TIMEOUT 300
    ENVIRONMENT "TUNORAMA_BIN_DIR=${TUNORAMA_BIN_DIR}")
endif()
