# Tests of the compiled Android shell of the Pulsora template.
if(TARGET test_template)
  target_compile_definitions(test_template PRIVATE
    PULSORA_WORK_DIR="${CMAKE_BINARY_DIR}/template/work"
    PULSORA_PACK="$<TARGET_FILE:pulsora_pack>")
  add_dependencies(test_template pulsora_template pulsora_pack)
endif()

# Two more template builds must give the program folder's bytes exactly.
add_test(NAME template.shell.reproducible
  COMMAND ${CMAKE_SOURCE_DIR}/template/tools/check-reproducible
          ${CMAKE_SOURCE_DIR}/template $<TARGET_FILE:pulsora_pack>
          ${TUNORAMA_BIN_DIR}/Resources/Pulsora ${TUNORAMA_GENERATED_DIR}/PulsoraTemplate.h)
set_tests_properties(template.shell.reproducible PROPERTIES LABELS template)
