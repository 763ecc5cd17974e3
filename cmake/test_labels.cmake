# The labels of the tests, one for each, so that `ctest -L LABEL` runs a kind:
# - terminal: the tests of a test file that drives a real terminal (it
#   includes tests/support/tmux_session.h or pseudo_terminal.h);
# - whole-run: the tests of a file that runs the package's own programs, as
#   build/quorvex (QUORVEX_BINARY) or in the run harness with the package
#   (AddPackage), itself or through a header of tests/ it includes;
# - unit: the tests of every other file;
# - benchmark-smoke: each benchmark binary, run on its first benchmark with
#   a tiny minimum time (cmake/benchmark_smoke.cmake), so that a broken
#   benchmark fails a test.
# A test takes the label of the file that defines its suite. The labels are
# set once every target is defined, at the end of the top directory.

# The text of a test source and of the headers of tests/ it includes.
function(quorvex_test_source_text source out)
  set(seen ${ARGN})
  file(READ ${source} text)
  string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
  foreach(include ${includes})
    string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" header "${include}")
    set(header ${CMAKE_SOURCE_DIR}/tests/${header})
    if(EXISTS ${header} AND NOT header IN_LIST seen)
      list(APPEND seen ${header})
      quorvex_test_source_text(${header} header_text ${seen})
      string(APPEND text "${header_text}")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(quorvex_test_label source out)
  quorvex_test_source_text(${source} text ${source})
  if(text MATCHES "#include \"support/(tmux_session|pseudo_terminal)\\.h\"")
    set(${out} terminal PARENT_SCOPE)
  elseif(text MATCHES "QUORVEX_BINARY|AddPackage\\(")
    set(${out} whole-run PARENT_SCOPE)
  else()
    set(${out} unit PARENT_SCOPE)
  endif()
endfunction()

# Writes a file that ctest reads after the tests gtest_discover_tests found
# for the target of the directory: it gives each of them its suite's label.
function(quorvex_label_test_target target directory)
  get_target_property(sources ${target} SOURCES)
  set(script "")
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE ${source})
      set(source ${directory}/${source})
    endif()
    quorvex_test_label(${source} label)
    file(READ ${source} text)
    string(REGEX MATCHALL "TEST(_F|_P)?\\([ \n]*[A-Za-z0-9_]+" suites "${text}")
    list(TRANSFORM suites REPLACE "^TEST(_F|_P)?\\([ \n]*" "")
    list(REMOVE_DUPLICATES suites)
    foreach(suite ${suites})
      # A suite whose tests are in several files needs one label for all.
      if(DEFINED suite_label_${suite} AND NOT suite_label_${suite} STREQUAL label)
        message(FATAL_ERROR "${target}: the tests of ${suite} are ${suite_label_${suite}} "
                            "tests in one file and ${label} tests in ${source}")
      endif()
      if(NOT DEFINED suite_label_${suite})
        set(suite_label_${suite} ${label})
        string(APPEND script "set(quorvex_suite_label_${suite} ${label})\n")
      endif()
    endforeach()
  endforeach()
  # A test is named SUITE.NAME, or PREFIX/SUITE.NAME/N when parameterized.
  string(APPEND script "
foreach(quorvex_test IN LISTS ${target}_TESTS)
  string(REGEX REPLACE \"^([^/.]+/)?([^/.]+)[.].*$\" \"\\\\2\" quorvex_suite \"\${quorvex_test}\")
  set(quorvex_label \"\${quorvex_suite_label_\${quorvex_suite}}\")
  if(NOT quorvex_label)
    set(quorvex_label unit)
  endif()
  set_tests_properties(\"\${quorvex_test}\" PROPERTIES LABELS \${quorvex_label})
endforeach()
")
  set(labels_file ${CMAKE_BINARY_DIR}/test_labels/${target}.cmake)
  file(WRITE ${labels_file} "${script}")
  set_property(DIRECTORY ${directory} APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# The test executables (test_AREA) of the directory and of those below it.
function(quorvex_label_tests_in directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND target MATCHES "^test_")
      quorvex_label_test_target(${target} ${directory})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    quorvex_label_tests_in(${subdirectory})
  endforeach()
endfunction()

function(quorvex_label_tests)
  quorvex_label_tests_in(${CMAKE_SOURCE_DIR})
  file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  foreach(bench_source ${bench_sources})
    get_filename_component(bench_name ${bench_source} NAME_WE)
    if(TARGET ${bench_name})
      add_test(NAME benchmark-smoke.${bench_name}
               COMMAND ${CMAKE_COMMAND} -DBENCHMARK=$<TARGET_FILE:${bench_name}>
                       -P ${CMAKE_SOURCE_DIR}/cmake/benchmark_smoke.cmake)
      set_tests_properties(benchmark-smoke.${bench_name} PROPERTIES LABELS benchmark-smoke)
    endif()
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorvex_label_tests)
