# check_stages.cmake must refuse a tree that breaks the pipeline, and name
# each fault: broken/ holds an include of a later stage that also closes a
# cycle (input/ and ranking/), an include of a sibling (score/ of quality/),
# a folder that is no stage (extra/) and an include by .. (extra/).
cmake_minimum_required(VERSION 3.20)
execute_process(
  COMMAND "${CMAKE_COMMAND}" -DSRC=${CMAKE_CURRENT_LIST_DIR}/broken -P ${CMAKE_CURRENT_LIST_DIR}/check_stages.cmake
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "the check accepted a broken tree:\n${out}")
endif()
foreach(expected
    "input/panels.h: includes the later stage ranking/"
    "score/score.cpp: includes the sibling stage quality/"
    "extra/: a folder that is no stage"
    "include cycle: input/ includes ranking/"
    "include cycle: ranking/ includes input/"
    "extra/unknown.h: names another folder by .."
    )
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report \"${expected}\":\n${out}")
  endif()
endforeach()
foreach(unexpected "common/lanes.h:" "ranking/ranks.h:" "quality/measures.h:"
    "include cycle: score/" "include cycle: quality/")
  string(FIND "${out}" "${unexpected}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check reported an include that keeps the rule (${unexpected}):\n${out}")
  endif()
endforeach()
