# Registers a GoogleTest executable with CTest as one test per suite rather
# than one per case. Every process of a sanitizer build pays for its start
# and its exit (loading the program and its libraries, the leak check), so a
# process per case cost more than most cases themselves; a process per suite
# keeps the suites running in parallel and a failure still named by its suite
# in CTest and by its case in the output and in the XML report that each
# suite writes to <build>/test-results/<executable>/<suite>.xml.
#
# The suites are listed when CTest starts (like gtest_discover_tests'
# PRE_TEST mode), so tests that read the services' settings from the
# environment are listed with it, and listed again only after a rebuild or a
# change of how they are listed.
#
#   zc_add_test_suites(TARGET [PROPERTIES name value ...]
#                      [LOCKED_SUITES regex lock]
#                      [COSTS name seconds ...])
#
# Suites whose "<target>:<suite>" name matches LOCKED_SUITES' regex also take
# the CTest resource lock named after it, so no two of them run at once.
# COSTS gives the suites it names by their "<target>:<suite>" name the CTest
# COST of the seconds after it, so that CTest starts them before the others.

set(ZC_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/test_suites_list.cmake)

function(zc_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES;LOCKED_SUITES;COSTS")
  set(locked "")
  if(arg_LOCKED_SUITES)
    list(GET arg_LOCKED_SUITES 0 locked_regex)
    list(GET arg_LOCKED_SUITES 1 lock)
    set(locked "\n      LOCKED_REGEX [==[${locked_regex}]==]\n      LOCK [==[${lock}]==]")
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(results "${CMAKE_BINARY_DIR}/test-results/${target}")
  string(CONCAT content
    "if(EXISTS [==[$<TARGET_FILE:${target}>]==])\n"
    "  if(NOT EXISTS [==[${base}_tests.cmake]==] OR\n"
    "     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR\n"
    "     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN [==[${ZC_TEST_SUITES_SCRIPT}]==] OR\n"
    "     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN [==[${base}_include.cmake]==])\n"
    "    include([==[${ZC_TEST_SUITES_SCRIPT}]==])\n"
    "    zc_list_test_suites(\n"
    "      EXECUTABLE [==[$<TARGET_FILE:${target}>]==]\n"
    "      NAME [==[${target}]==]\n"
    "      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      RESULTS_DIR [==[${results}]==]\n"
    "      OUTPUT [==[${base}_tests.cmake]==]\n"
    "      PROPERTIES [==[${arg_PROPERTIES}]==]\n"
    "      COSTS [==[${arg_COSTS}]==]${locked})\n"
    "  endif()\n"
    "  include([==[${base}_tests.cmake]==])\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
