# One CTest test per GoogleTest suite of a test program.
#
# A test program starts in about half a second of processor time before its
# first test (loading its libraries, the sanitizer's set-up, the leak check at
# its end): with one process per test case that was most of the suite's time
# on two cores. One process per suite keeps that cost to the
# number of suites, while a suite's cases keep their fixture's fresh set-up
# for each of them.
#
#   quorix_add_test_suites(<target> LABEL <label> TIMEOUT <seconds per case>
#                          ENVIRONMENT <VAR=value>...)
#
# The suites are listed when CTest starts (the program's --gtest_list_tests,
# read again whenever the program is newer than the list); each becomes a test
# named after the suite that runs "<suite>.*", with a time-out of the per-case
# time-out times its number of cases (at most 20 minutes). `ctest -R <suite>` runs one suite,
# `ctest -L <label>` one area.

set(QUORIX_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(quorix_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;TIMEOUT" "ENVIRONMENT")
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(list_file ${dir}/${target}_suites.cmake)
  set(include_file ${dir}/${target}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(QUORIX_SUITES_PROGRAM \"$<TARGET_FILE:${target}>\")
set(QUORIX_SUITES_LIST \"${list_file}\")
set(QUORIX_SUITES_LABEL \"${arg_LABEL}\")
set(QUORIX_SUITES_TIMEOUT \"${arg_TIMEOUT}\")
set(QUORIX_SUITES_ENVIRONMENT \"${arg_ENVIRONMENT}\")
if(NOT EXISTS \"\${QUORIX_SUITES_PROGRAM}\")
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
elseif(NOT EXISTS \"\${QUORIX_SUITES_LIST}\" OR \"\${QUORIX_SUITES_PROGRAM}\" IS_NEWER_THAN \"\${QUORIX_SUITES_LIST}\")
  include(\"${QUORIX_TEST_SUITES_SCRIPT}\")
  quorix_write_suite_list()
endif()
if(EXISTS \"\${QUORIX_SUITES_LIST}\")
  include(\"\${QUORIX_SUITES_LIST}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Runs at CTest's start, in script mode: lists the program's suites and writes
# their tests to QUORIX_SUITES_LIST.
function(quorix_write_suite_list)
  # A sanitized program may take many seconds to list its tests on a loaded machine.
  execute_process(COMMAND "${QUORIX_SUITES_PROGRAM}" --gtest_list_tests
    TIMEOUT 120 OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${QUORIX_SUITES_PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    elseif(suite AND line MATCHES "^  [^ ]")
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endforeach()
  set(out "")
  foreach(suite IN LISTS suites)
    if(count_${suite} EQUAL 0)
      continue()
    endif()
    # The per-case time-out times the cases, within 20 minutes (a hung suite
    # must not hold a whole run).
    math(EXPR timeout "${QUORIX_SUITES_TIMEOUT} * ${count_${suite}}")
    if(timeout GREATER 1200)
      set(timeout 1200)
    endif()
    if(timeout LESS QUORIX_SUITES_TIMEOUT)
      set(timeout ${QUORIX_SUITES_TIMEOUT})
    endif()
    string(APPEND out
      "add_test([==[${suite}]==] [==[${QUORIX_SUITES_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES LABELS [==[${QUORIX_SUITES_LABEL}]==]"
      " TIMEOUT ${timeout} ENVIRONMENT [==[${QUORIX_SUITES_ENVIRONMENT}]==])\n")
  endforeach()
  file(WRITE "${QUORIX_SUITES_LIST}" "${out}")
endfunction()
