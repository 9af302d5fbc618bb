# Source discovery by convention: every unit folder holds its sources, their
# tests (*_test.cpp) and optional fuzz targets (*_fuzz.cpp) side by side.

function(orvex_collect_sources out_var base_dir)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS "${base_dir}/*.cpp")
    list(FILTER all EXCLUDE REGEX "_(test|fuzz)\\.cpp$")
    set(${out_var} ${all} PARENT_SCOPE)
endfunction()

function(orvex_collect_tests out_var base_dir)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS "${base_dir}/*_test.cpp")
    set(${out_var} ${all} PARENT_SCOPE)
endfunction()

# One GoogleTest program per library; test cases are discovered when ctest runs.
function(orvex_add_test_program name base_dir)
    orvex_collect_tests(tests "${base_dir}")
    if(NOT tests)
        return()
    endif()
    add_executable(${name} ${tests})
    target_link_libraries(${name} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        ORVEX_SHARED_TESTDATA="${ORVEX_SHARED_TESTDATA}"
        ORVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "ORVEX_SHARED_TESTDATA=${ORVEX_SHARED_TESTDATA}")
endfunction()

# Fuzz targets: built only with -DORVEX_FUZZ=ON and clang (libFuzzer).
function(orvex_add_fuzz_targets base_dir)
    if(NOT ORVEX_FUZZ)
        return()
    endif()
    file(GLOB_RECURSE fuzzers CONFIGURE_DEPENDS "${base_dir}/*_fuzz.cpp")
    foreach(src IN LISTS fuzzers)
        get_filename_component(stem "${src}" NAME_WE)
        add_executable(${stem} "${src}")
        target_link_libraries(${stem} PRIVATE ${ARGN})
        target_compile_options(${stem} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(${stem} PRIVATE -fsanitize=fuzzer,address,undefined)
    endforeach()
endfunction()
