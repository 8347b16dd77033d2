# boardlift_module(<target> [LINK <libs>...])
# A static library of every *.cpp in the calling folder (an interface library while the folder
# has none yet), with src/ as its include root; a *_win.cpp file is built on Windows only, a
# *_posix.cpp file everywhere else.
function(boardlift_module target)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  # *_win.cpp only on Windows, *_posix.cpp everywhere else
  if(WIN32)
    list(FILTER _sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER _sources EXCLUDE REGEX "_win\\.cpp$")
  endif()
  if(_sources)
    add_library(${target} STATIC ${_sources} ${_headers})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# boardlift_crash_report(<target>)
# On Linux, a test program that dies of a signal writes the signal, the faulting address's mapping
# and its stack to standard error first; its own symbols are exported so that the stack names
# its functions.
function(boardlift_crash_report target)
  if(NOT WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/crash/crash_report.cpp)
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  endif()
endfunction()

# boardlift_test(<target> LABEL <label> [LINK <libs>...] [POSIX_ONLY <files>...])
# One GoogleTest executable of every *.cpp in the calling folder, its cases registered in CTest.
# POSIX_ONLY names the files whose tests need Linux peers (shell scripts, Linux programs) and are
# left out of the Windows build.
function(boardlift_test target)
  cmake_parse_arguments(ARG "" "LABEL" "LINK;POSIX_ONLY" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32)
    foreach(f IN LISTS ARG_POSIX_ONLY)
      list(REMOVE_ITEM _sources ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
  endif()
  if(NOT _sources)
    return()
  endif()
  add_executable(${target} ${_sources})
  boardlift_crash_report(${target})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock)
  if(NOT ARG_LINK MATCHES "GTest::gtest_main|gmock_main|NOMAIN")
    # a folder that brings its own main() lists it as main.cpp; otherwise gtest's main is used
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
      target_link_libraries(${target} PRIVATE GTest::gtest_main)
    endif()
  endif()
  if(CMAKE_CROSSCOMPILING)
    # a cross-built executable cannot list its cases at build time: one test per executable
    # (scripts/test-windows.sh runs them under wine)
    add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${target} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 600)
  else()
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 600
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endfunction()
