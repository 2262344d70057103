# The demo project built by tunorama-build into a package, unpacked and played in headless Chromium.
find_program(NODE_EXECUTABLE NAMES node nodejs)
if(NODE_EXECUTABLE)
  add_test(NAME template_package_demo
    COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_SOURCE_DIR}/template/test/package/
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/template)
  set_tests_properties(template_package_demo PROPERTIES LABELS template TIMEOUT 600
    ENVIRONMENT "TUNORAMA_BIN_DIR=${CMAKE_BINARY_DIR}/bin;PULSORA_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
endif()
