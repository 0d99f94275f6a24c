# A short libFuzzer run of one harness over its seeds and kept inputs, with a scratch corpus
# first (libFuzzer adds new inputs there), run in a scratch folder: -DHARNESS=program -DCORPORA=folders -DSECONDS=n
string(RANDOM LENGTH 8 tag)
set(scratch ${CMAKE_CURRENT_BINARY_DIR}/fuzz-smoke-${tag})
file(MAKE_DIRECTORY ${scratch}/corpus)
execute_process(
  COMMAND ${HARNESS} -max_total_time=${SECONDS} -timeout=30 -print_final_stats=1
          -artifact_prefix=${scratch}/ ${scratch}/corpus ${CORPORA}
  WORKING_DIRECTORY ${scratch}
  RESULT_VARIABLE status)
file(GLOB findings ${scratch}/crash-* ${scratch}/leak-* ${scratch}/timeout-* ${scratch}/oom-*)
if(NOT status EQUAL 0 OR findings)
  message(FATAL_ERROR "the fuzz run of ${HARNESS} failed (${status}); its input is kept in ${scratch}")
endif()
file(REMOVE_RECURSE ${scratch})
