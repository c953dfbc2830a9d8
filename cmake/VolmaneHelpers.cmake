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

# A folder's library: every .cpp of the folder and of its subfolders except tests/ and
# benchmarks/, which become its test and benchmark executables. Sources are globbed so that
# a folder's CMakeLists.txt names only what it links:
#   volmane_folder_library(name [PUBLIC libs...] [PRIVATE libs...] [TSAN_TESTS targets...])
# TSAN_TESTS names the folder's test executables that also run under ThreadSanitizer.
function(volmane_folder_library target)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;TSAN_TESTS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/(tests|benchmarks)/")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
                          CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # A ThreadSanitizer build makes only what its tests need.
    if(VOLMANE_SANITIZE STREQUAL "thread")
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC})
  endif()
  if(ARG_TSAN_TESTS)
    set(VOLMANE_TSAN_TESTS ${VOLMANE_TSAN_TESTS} ${ARG_TSAN_TESTS})
  endif()
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    volmane_add_tests(${CMAKE_CURRENT_SOURCE_DIR}/tests ${target})
  endif()
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/benchmarks AND NOT VOLMANE_SANITIZE STREQUAL "thread")
    volmane_add_benchmarks(${CMAKE_CURRENT_SOURCE_DIR}/benchmarks ${target})
  endif()
endfunction()
