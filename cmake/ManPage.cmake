# cmake -DPROGRAM=<program> -DOUTPUT=<page.1> -P ManPage.cmake: writes the page the program prints
# for --help-man.
execute_process(COMMAND ${PROGRAM} --help-man OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${PROGRAM} --help-man failed: ${result}")
endif()
