# Shared build rules for the components.
#
#   mq_component(<target> [DEPS <public libs>...] [PRIVATE_DEPS <libs>...] [TEST_DEPS <libs>...])
#
# builds src/*.cpp into a static library with include/ as its public headers, and
# tests/*.cpp (when present) into <target>_tests, registered with CTest.

add_library(mq_warnings INTERFACE)
target_compile_options(mq_warnings INTERFACE -Wall -Wextra -Werror)

function(mq_component target)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                        PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${A_DEPS} PRIVATE mq_warnings ${A_PRIVATE_DEPS})
  mq_tests(${target} DEPS ${A_TEST_DEPS})
endfunction()

#   mq_tests(<target> [DEPS <libs>...])  -- tests/*.cpp of the current folder against <target>
function(mq_tests target)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT tests)
    return()
  endif()
  add_executable(${target}_tests ${tests})
  target_include_directories(${target}_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src"
                                                     "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  target_link_libraries(${target}_tests PRIVATE ${target} ${A_DEPS} mq_warnings GTest::gtest_main GTest::gmock)
  # The component's own folder, so a test finds its data from any working directory.
  target_compile_definitions(${target}_tests PRIVATE MQ_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${target}_tests
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
    PROPERTIES ENVIRONMENT "MQ_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "MQ_BINARY_DIR=set:${CMAKE_BINARY_DIR}"
    DISCOVERY_MODE PRE_TEST)
endfunction()
