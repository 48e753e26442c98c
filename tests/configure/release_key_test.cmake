# The configure check of the release public key, on a table of settings: cmake -P this file.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/release_key.cmake)

# setting | what the check finds: "usable", "small order", "not a point" or "no key"
set(cases
  "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=|usable"
  "11qY AYKxCrfVS/7TyWQHOg7hcvP apiMlrwIaaPcHURo|usable"
  "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=|small order"
  "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=|small order"
  "7P///////////////////////////////////////38=|small order"
  "JuiVj8KyJ7BFw/SJ8u+Y8NXfrAXTxjM5sTgCiG1T/AU=|small order"
  "xxdqcD1N2E+6PAt2DRBnDyogU/osOczGTsf9d5KsA/o=|small order"
  "7v///////////////////////////////////////38=|not a point"
  "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAIA=|not a point"
  "8P///////////////////////////////////////38=|not a point"
  "REPLACE-WITH-THE-RELEASE-SIGNING-PUBLIC-KEY|no key"
  "AAAA|no key"
  "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURoA|no key"
  "|no key")
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 setting)
  list(GET fields 1 expected)
  orvane_release_key_bytes("${setting}" hex)
  if(NOT hex)
    set(found "no key")
  else()
    orvane_release_key_problem(${hex} problem)
    if(NOT problem)
      set(found "usable")
    elseif(problem MATCHES "small order")
      set(found "small order")
    else()
      set(found "not a point")
    endif()
  endif()
  if(NOT found STREQUAL expected)
    message(SEND_ERROR "\"${setting}\": ${found}, expected ${expected}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} release key cases failed")
endif()
