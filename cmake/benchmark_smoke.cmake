# cmake -DBENCHMARK=BINARY -P benchmark_smoke.cmake: runs the first benchmark
# that BINARY lists, once with a tiny minimum time. Fails when the binary
# fails, lists nothing, or the benchmark reports an error (SkipWithError,
# which leaves the exit status 0).
execute_process(COMMAND ${BENCHMARK} --benchmark_list_tests
                OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${BENCHMARK} --benchmark_list_tests: ${status}")
endif()
string(REGEX MATCH "^[^\n]+" first "${listed}")
if(first STREQUAL "")
  message(FATAL_ERROR "${BENCHMARK} lists no benchmark")
endif()
# The name as a regular expression of itself.
string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" pattern "${first}")
execute_process(COMMAND ${BENCHMARK} "--benchmark_filter=^${pattern}$" --benchmark_min_time=0.001
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
message("${output}${errors}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${first}: exit status ${status}")
endif()
if(output MATCHES "ERROR OCCURRED" OR NOT output MATCHES "${pattern}")
  message(FATAL_ERROR "${first} reported an error or did not run")
endif()
