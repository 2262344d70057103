# Songs as sound: the audio tests run the headless front end, and a game built from a WMA
# song is played in headless Chromium.
if(TARGET test_audio)
  add_dependencies(test_audio tunorama-build)
endif()
find_program(NODE_EXECUTABLE NAMES node nodejs)
if(NODE_EXECUTABLE)
  add_test(NAME audio_wma_game
    COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_SOURCE_DIR}/template/test/audio/
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/template)
  set_tests_properties(audio_wma_game PROPERTIES LABELS audio TIMEOUT 600
    ENVIRONMENT "TUNORAMA_BIN_DIR=${CMAKE_BINARY_DIR}/bin;PULSORA_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
endif()
