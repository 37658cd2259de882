# Runs the model reader fuzz target for SECONDS, its corpus seeded
# with the compiled sample models.
file(MAKE_DIRECTORY ${CORPUS})
file(GLOB seeds ${SEEDS}/*.DDD)
foreach(s ${seeds})
  file(COPY ${s} DESTINATION ${CORPUS})
endforeach()
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 ${CORPUS}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the model reader fuzz target found a problem (exit ${rc})")
endif()
