# The game "Pulsora" (template/assets/game): node unit tests, its engine floor and the headless Chromium tests.
find_program(NODE_EXECUTABLE NAMES node nodejs)
if(NODE_EXECUTABLE)
  add_test(NAME template_game_unit
    COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_SOURCE_DIR}/template/test/unit/
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/template)
  # The tests look at the game as the template build ships it (bundled).
  set(PULSORA_SHIPPED_GAME ${TUNORAMA_BIN_DIR}/Resources/Pulsora/assets/game)
  set_tests_properties(template_game_unit PROPERTIES LABELS template TIMEOUT 120
    ENVIRONMENT "PULSORA_GAME_DIR=${PULSORA_SHIPPED_GAME}")

  # The engine floor (Chrome/WebView 57): acorn, eslint-plugin-compat and doiuse on the shipped game.
  add_test(NAME template_game_floor
    COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_SOURCE_DIR}/template/test/floor/
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/template)
  set_tests_properties(template_game_floor PROPERTIES LABELS template TIMEOUT 120
    ENVIRONMENT "PULSORA_GAME_DIR=${PULSORA_SHIPPED_GAME}")

  add_test(NAME template_game_browser
    COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_SOURCE_DIR}/template/test/browser/
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/template)
  set_tests_properties(template_game_browser PROPERTIES LABELS template TIMEOUT 600
    ENVIRONMENT "PULSORA_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;PULSORA_GAME_DIR=${PULSORA_SHIPPED_GAME}")
else()
  message(WARNING "node not found: the game's tests are not registered (run scripts/install-deps)")
endif()
