# libcurl for the Linux host's HTTP layer (http_curl.cpp). Include this after
# the target that compiles http_curl.cpp exists, naming it first:
#   set(KRN_CURL_USER krn_gtk)
#   include(${CMAKE_CURRENT_SOURCE_DIR}/curl.cmake)
find_package(CURL 7.85 REQUIRED)  # CURLOPT_PROTOCOLS_STR, CURLINFO_CAINFO
if(KRN_CURL_USER)
  target_link_libraries(${KRN_CURL_USER} PUBLIC CURL::libcurl)
endif()
