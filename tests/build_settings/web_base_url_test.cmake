# Which web service addresses a build accepts. Run with `cmake -P`.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/web_base_url.cmake)

set(accepted
  "https://service.example"
  "https://service.example:8443"
  "https://service.example/tovu"
  "http://127.0.0.1:18790"
  "http://127.0.0.1"
  "http://[::1]:18790"
  "http://localhost:18790"
  "http://localhost/stand-in")
set(refused
  ""
  "https://service.example/"
  "http://127.0.0.1:18790/"
  "http://service.example"
  "http://192.168.1.20:18790"
  "http://127.0.0.2:18790"
  "http://localhost.example:18790"
  "http://127.0.0.1@service.example"
  "http://127.0.0.1:18790@service.example"
  "ftp://service.example"
  "service.example"
  "https://"
  "https://service.example?next=1"
  "https://service.example/a b"
  "https://user@service.example"
  "HTTP://127.0.0.1:18790")

set(failures 0)
foreach(url IN LISTS accepted)
  tovu_web_base_url_problem("${url}" problem)
  if(NOT problem STREQUAL "")
    message(SEND_ERROR "refused but should be accepted: \"${url}\" (${problem})")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
# An empty entry does not survive a CMake list, so the empty address is checked on its own.
foreach(url IN LISTS refused ITEMS "")
  tovu_web_base_url_problem("${url}" problem)
  if(problem STREQUAL "")
    message(SEND_ERROR "accepted but should be refused: \"${url}\"")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} web service address case(s) failed")
endif()
