# How a test program is built and registered, once for all of tests/.
#
# add_test_program(<target> <unit|gui|e2e>
#                  SOURCES <files>... [LIBRARIES <targets>...]
#                  [QTEST [NAME <ctest name>]]       one Qt Test program, one ctest test
#                  [OWN_MAIN]                         GoogleTest with its own main()
#                  [PREFIX <prefix>]                  before each discovered GoogleTest name
#                  [PROGRAMS <targets>...]            <TARGET>_PATH defined, built first
#                  [TIMEOUT <seconds>])
#
# The label says how a test runs: unit (no windows, no devices, the virtual
# clock), gui (Qt Test on the offscreen platform), e2e (real pseudo-terminals
# against kkmsim: kkmsim's path is given as KKMSIM_PATH, and the tests run one
# at a time so that the line's time-outs meet an unloaded machine). Windows in
# gui and e2e tests open on the offscreen platform. Every test program links
# the test kit (tests/support: scratch folders, child processes, the scripted
# port, the virtual clock).
function(add_test_program target label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "QTEST;OWN_MAIN" "NAME;PREFIX;TIMEOUT" "SOURCES;LIBRARIES;PROGRAMS")
  if(NOT label MATCHES "^(unit|gui|e2e)$")
    message(FATAL_ERROR "add_test_program(${target}): label '${label}' is not unit, gui or e2e")
  endif()
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} testsupport)

  set(programs ${arg_PROGRAMS})
  if(label STREQUAL "e2e")
    list(PREPEND programs kkmsim)
  endif()
  list(REMOVE_DUPLICATES programs)
  foreach(program IN LISTS programs)
    string(TOUPPER ${program} name)
    target_compile_definitions(${target} PRIVATE ${name}_PATH="$<TARGET_FILE:${program}>")
    add_dependencies(${target} ${program})
  endforeach()

  set(properties LABELS ${label})
  if(NOT label STREQUAL "unit")
    list(APPEND properties ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
  if(label STREQUAL "e2e")
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()

  if(arg_QTEST)
    target_link_libraries(${target} PRIVATE Qt6::Test)
    if(NOT arg_NAME)
      set(arg_NAME ${target})
    endif()
    add_test(NAME ${arg_NAME} COMMAND ${target})
    set_tests_properties(${arg_NAME} PROPERTIES ${properties})
  else()
    if(arg_OWN_MAIN)
      target_link_libraries(${target} PRIVATE GTest::gtest)
    else()
      target_link_libraries(${target} PRIVATE GTest::gtest_main)
    endif()
    set(prefix)
    if(arg_PREFIX)
      set(prefix TEST_PREFIX ${arg_PREFIX})
    endif()
    gtest_discover_tests(${target} ${prefix} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()
