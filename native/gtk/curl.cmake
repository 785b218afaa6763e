# libcurl for the Linux host's HTTP layer (http_curl.cpp, part of krn_gtk).
find_package(CURL 7.85 REQUIRED)  # CURLOPT_PROTOCOLS_STR, CURLINFO_CAINFO
if(TARGET krn_gtk)
  target_link_libraries(krn_gtk PUBLIC CURL::libcurl)
endif()
