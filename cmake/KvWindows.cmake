# The Windows configuration (a MinGW-w64 cross build): the core, the Win32
# backends, the Windows programs and their tests. Tests of the x86_64 build
# run under Wine in a private prefix made once per ctest run.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64" AND KV_BUILD_TESTS)
  set(KV_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/lib/wine-run.sh ${KV_WINE_PREFIX})
  set(KV_RUN_WINDOWS_TESTS ON)
else()
  set(KV_RUN_WINDOWS_TESTS OFF)
endif()
# The update road's tests publish their packages with the Linux build of the
# publisher's tool (scripts/build-windows.sh builds one beside the Windows
# builds and names it here).
set(KV_HOST_KVPUBLISH "" CACHE FILEPATH "kvpublish built for the build machine")

# GoogleTest built from Debian's source package with the same compiler.
function(kv_add_googletest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(KV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  add_subdirectory(${KV_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    target_compile_options(${lib} PRIVATE -w)
  endforeach()
endfunction()
