# Run by CTest through the file zc_add_test_suites writes: lists a GoogleTest
# executable's suites and writes one add_test per suite to OUTPUT.

function(zc_list_test_suites)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "EXECUTABLE;NAME;WORKING_DIR;RESULTS_DIR;OUTPUT;LOCKED_REGEX;LOCK"
                        "PROPERTIES;COSTS")
  execute_process(
    COMMAND "${arg_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${arg_WORKING_DIR}"
    TIMEOUT 120
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${arg_EXECUTABLE} failed (${result}):\n${listing}${errors}")
  endif()

  # Only the suite lines matter, and a suite's name holds none of the
  # characters CMake lists treat specially, unlike the value comments that
  # parameterised cases print; those characters are dropped before splitting.
  string(REGEX REPLACE "[][;\\\\]" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  list(JOIN arg_PROPERTIES " " properties)
  # The list arrives as one argument, its separators escaped.
  string(REPLACE "\\;" ";" costs "${arg_COSTS}")
  set(script "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      string(REPLACE "/" "." report "${suite}")
      set(test "${arg_NAME}:${suite}")
      set(extra "")
      if(arg_LOCKED_REGEX AND test MATCHES "${arg_LOCKED_REGEX}")
        set(extra " RESOURCE_LOCK [==[${arg_LOCK}]==]")
      endif()
      list(FIND costs "${test}" at)
      if(at GREATER_EQUAL 0)
        math(EXPR at "${at} + 1")
        list(GET costs ${at} cost)
        string(APPEND extra " COST ${cost}")
      endif()
      string(APPEND script
        "add_test([==[${test}]==] [==[${arg_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==]"
        " [==[--gtest_output=xml:${arg_RESULTS_DIR}/${report}.xml]==])\n"
        "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${arg_WORKING_DIR}]==]"
        " LABELS [==[${arg_NAME}]==] ${properties}${extra})\n")
    endif()
  endforeach()
  file(WRITE "${arg_OUTPUT}" "${script}")
endfunction()
