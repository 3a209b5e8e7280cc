# The web service address compiled into the front end: the service's own https address, or for the
# local stand-in a plain http address on this machine's loopback interface. Anything else would send
# the session's bearer token over the network in the clear.

# Sets `out_var` to why `url` cannot be the service address, or to the empty text when it can.
function(tovu_web_base_url_problem url out_var)
  # An optional path after the host; no query, fragment, quote or white space anywhere.
  set(path "(/[^?#\" \t]*[^/?#\" \t])?")
  if(url STREQUAL "")
    set(problem "it is empty")
  elseif(url MATCHES "/$")
    set(problem "it ends in a slash")
  elseif(url MATCHES "^https://[^/?#@\" \t]+${path}$")
    set(problem "")
  elseif(url MATCHES "^http://(127\\.0\\.0\\.1|\\[::1\\]|localhost)(:[0-9]+)?${path}$")
    set(problem "")
  elseif(url MATCHES "^http://")
    set(problem "plain http is only for a loopback address (127.0.0.1, [::1], localhost)")
  else()
    set(problem "it is not an https address")
  endif()
  set(${out_var} "${problem}" PARENT_SCOPE)
endfunction()

function(tovu_check_web_base_url url)
  tovu_web_base_url_problem("${url}" problem)
  if(NOT problem STREQUAL "")
    message(FATAL_ERROR "TOVU_WEB_BASE_URL \"${url}\" is refused: ${problem}.")
  endif()
endfunction()
