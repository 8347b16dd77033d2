# cmake -DSRC=<source tree> -DDST=<program folder> -P BoardliftShipData.cmake
# Lays the shipped data (extension/, assets/, fonts/) out beside the program: each folder that
# exists in the source tree is mirrored into DST, files that left the source tree leave DST too.
cmake_minimum_required(VERSION 3.25)
foreach(dir extension assets fonts)
  if(NOT IS_DIRECTORY "${SRC}/${dir}")
    continue()
  endif()
  file(GLOB_RECURSE _have RELATIVE "${SRC}/${dir}" LIST_DIRECTORIES false "${SRC}/${dir}/*")
  # Not shipped: package-manager leftovers, the icon's drawing program, hidden files.
  list(FILTER _have EXCLUDE REGEX "(^|/)(node_modules|package\\.json|package-lock\\.json|source|\\.[^/]*)(/|$)")
  file(GLOB_RECURSE _old RELATIVE "${DST}/${dir}" LIST_DIRECTORIES false "${DST}/${dir}/*")
  foreach(f IN LISTS _old)
    if(NOT f IN_LIST _have)
      file(REMOVE "${DST}/${dir}/${f}")
    endif()
  endforeach()
  foreach(f IN LISTS _have)
    get_filename_component(_sub "${f}" DIRECTORY)
    file(COPY "${SRC}/${dir}/${f}" DESTINATION "${DST}/${dir}/${_sub}")
  endforeach()
endforeach()
