# One test executable per *_test.cpp file, each discovered by ctest.
function(volmane_add_tests dir)
  volmane_add_tests_matching(${dir} "*_test.cpp" ${ARGN})
endfunction()

# The same for every file of the folder matching the pattern.
function(volmane_add_tests_matching dir pattern)
  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/${pattern})
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    get_filename_component(folder ${dir} NAME)
    get_filename_component(parent ${dir} DIRECTORY)
    get_filename_component(owner ${parent} NAME)
    set(target ${owner}_${name})
    # A ThreadSanitizer build runs only the tests of threaded hand-overs.
    if(VOLMANE_SANITIZE STREQUAL "thread" AND NOT target IN_LIST VOLMANE_TSAN_TESTS)
      continue()
    endif()
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock Threads::Threads)
    target_compile_definitions(${target} PRIVATE VOLMANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                               VOLMANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endforeach()
endfunction()

# One benchmark executable per *_bench.cpp file (not run by ctest).
function(volmane_add_benchmarks dir)
  file(GLOB bench_sources CONFIGURE_DEPENDS ${dir}/*_bench.cpp)
  foreach(src ${bench_sources})
    get_filename_component(name ${src} NAME_WE)
    get_filename_component(parent ${dir} DIRECTORY)
    get_filename_component(owner ${parent} NAME)
    add_executable(${owner}_${name} ${src})
    target_link_libraries(${owner}_${name} PRIVATE ${ARGN} benchmark::benchmark Threads::Threads)
  endforeach()
endfunction()
