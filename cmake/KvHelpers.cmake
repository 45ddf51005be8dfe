# A core library: plain C++ that includes nothing platform-specific.
# kv_core_library(name SOURCES file... DEPENDS library...)
function(kv_core_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS")
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_DEPENDS})
endfunction()

# One GoogleTest executable per test file: kv_add_test(name source libs...)
# On Linux each case is a ctest entry of its own. A Windows test program is
# one entry that runs all its cases under Wine (every Wine process costs a
# start-up), in the prefix the wine_prefix fixture makes for the run; the
# 32-bit Windows build only compiles and links its tests.
# Extra test properties may be set in KV_TEST_PROPERTIES before the call.
function(kv_add_test name source)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}
                                             ${PROJECT_SOURCE_DIR}/tests)
  if(NOT WIN32)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30
                         PROPERTIES ENVIRONMENT "KV_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                                    ${KV_TEST_PROPERTIES})
  elseif(KV_RUN_WINDOWS_TESTS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      FIXTURES_REQUIRED wine_prefix TIMEOUT 300
      ENVIRONMENT "KV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# The Wine prefix of one Windows test run: made fresh before the first test
# program, its wineserver ended after the last.
function(kv_add_wine_prefix_fixture)
  add_test(NAME wine_prefix_start
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/lib/wine-prefix.sh start ${KV_WINE_PREFIX})
  add_test(NAME wine_prefix_stop
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/lib/wine-prefix.sh stop ${KV_WINE_PREFIX})
  set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
  set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine_prefix)
endfunction()
