# Source discovery by convention: every unit folder holds its sources, their
# tests (*_test.cpp) and optional fuzz targets (*_fuzz.cpp) side by side.

#
# Qt code of a kit (screen models and QML items) sits in a `qt/` folder of its
# unit and its QML files in a `qml/` folder; both are kept out of the core so
# that the core, the CLI and the core tests never see Qt.

function(orvex_collect_sources out_var base_dir)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS "${base_dir}/*.cpp")
    list(FILTER all EXCLUDE REGEX "_(test|fuzz|quicktest)\\.cpp$")
    list(FILTER all EXCLUDE REGEX "/(qt|qml)/")
    set(${out_var} ${all} PARENT_SCOPE)
endfunction()

function(orvex_collect_tests out_var base_dir)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS "${base_dir}/*_test.cpp")
    list(FILTER all EXCLUDE REGEX "/(qt|qml)/")
    set(${out_var} ${all} PARENT_SCOPE)
endfunction()

# The Qt layer of a kit: sources and headers under */qt/ (tests excluded),
# QML files under */qml/ (screen tests tst_*.qml excluded), symbol artwork
# under */symbols/.
function(orvex_collect_qt_layer base_dir sources_var qml_var assets_var)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${base_dir}/*/qt/*.cpp" "${base_dir}/*/qt/*.h")
    list(FILTER sources EXCLUDE REGEX "_(test|quicktest)\\.cpp$")
    file(GLOB_RECURSE qml CONFIGURE_DEPENDS "${base_dir}/*/qml/*.qml")
    list(FILTER qml EXCLUDE REGEX "/tst_[^/]*\\.qml$")
    file(GLOB_RECURSE assets CONFIGURE_DEPENDS "${base_dir}/*/symbols/*.svg")
    set(${sources_var} ${sources} PARENT_SCOPE)
    set(${qml_var} ${qml} PARENT_SCOPE)
    set(${assets_var} ${assets} PARENT_SCOPE)
endfunction()

# One GoogleTest program per library; test cases are discovered when ctest runs.
# With MOVIES REGEX, the tests whose path matches go into a second program,
# NAME_movies: they reach FFmpeg or OpenCV, whose hundred-odd libraries take
# tens of milliseconds to load, and ctest starts a program for every test
# case; the others then start without them.
function(orvex_add_test_program name base_dir)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "MOVIES" "")
    orvex_collect_tests(tests "${base_dir}")
    set(movie_tests "")
    if(arg_MOVIES)
        set(movie_tests ${tests})
        list(FILTER movie_tests INCLUDE REGEX "${arg_MOVIES}")
        list(FILTER tests EXCLUDE REGEX "${arg_MOVIES}")
    endif()
    foreach(program IN ITEMS ${name} ${name}_movies)
        set(sources ${tests})
        if(program STREQUAL "${name}_movies")
            set(sources ${movie_tests})
        endif()
        if(NOT sources)
            continue()
        endif()
        add_executable(${program} ${sources})
        target_link_libraries(${program} PRIVATE ${arg_UNPARSED_ARGUMENTS} GTest::gmock
                              GTest::gtest_main)
        target_compile_definitions(${program} PRIVATE
            ORVEX_TESTDATA="${ORVEX_TESTDATA}"
            ORVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
        gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST
            PROPERTIES ENVIRONMENT "ORVEX_TESTDATA=${ORVEX_TESTDATA}")
    endforeach()
endfunction()

# Fuzz targets: built as libFuzzer programs only with -DORVEX_FUZZ=ON and
# clang. In an ordinary build with tests each *_fuzz.cpp becomes NAME_replay
# instead, a test (KIT.NAME_replay) that feeds it every file of its
# regression corpus, fuzz-corpus/NAME/ beside the source.
function(orvex_add_fuzz_targets kit base_dir)
    file(GLOB_RECURSE fuzzers CONFIGURE_DEPENDS "${base_dir}/*_fuzz.cpp")
    foreach(src IN LISTS fuzzers)
        get_filename_component(stem "${src}" NAME_WE)
        if(ORVEX_FUZZ)
            add_executable(${stem} "${src}")
            target_link_libraries(${stem} PRIVATE ${ARGN})
            target_compile_options(${stem} PRIVATE -fsanitize=fuzzer,address,undefined)
            target_link_options(${stem} PRIVATE -fsanitize=fuzzer,address,undefined)
        elseif(ORVEX_TESTS)
            get_filename_component(dir "${src}" DIRECTORY)
            add_executable(${stem}_replay "${src}" "${PROJECT_SOURCE_DIR}/cmake/FuzzReplayMain.cpp")
            target_link_libraries(${stem}_replay PRIVATE ${ARGN})
            add_test(NAME ${kit}.${stem}_replay
                     COMMAND ${stem}_replay "${dir}/fuzz-corpus/${stem}")
            set_tests_properties(${kit}.${stem}_replay PROPERTIES TIMEOUT 120)
        endif()
    endforeach()
endfunction()

# Before the QML module of a kit is made: its QML files sit at the module's
# root in the resources (qrc:/KIT/X.qml), its symbols at qrc:/KIT/symbols.
function(orvex_alias_qt_layer qml symbols)
    foreach(file IN LISTS qml)
        get_filename_component(name "${file}" NAME)
        set_source_files_properties("${file}" PROPERTIES QT_RESOURCE_ALIAS "${name}")
    endforeach()
    foreach(file IN LISTS symbols)
        get_filename_component(name "${file}" NAME)
        set_source_files_properties("${file}" PROPERTIES QT_RESOURCE_ALIAS "symbols/${name}")
    endforeach()
endfunction()

# The generated type registrations include each QML_ELEMENT header by its
# bare file name: the folders of the sources go on the include path.
function(orvex_include_qt_folders target sources)
    set(dirs "")
    foreach(file IN LISTS sources)
        get_filename_component(dir "${file}" DIRECTORY)
        list(APPEND dirs "${dir}")
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    target_include_directories(${target} PRIVATE ${dirs})
endfunction()

# Model tests of a kit (QtTest, one program per *_test.cpp under */qt/),
# registered as KIT.NAME, headless and each with a documents folder of its own.
# Quick 3D draws nothing on the offscreen platform: a test named *3D_test
# runs on an X server of its own under xvfb-run (Mesa's software renderer).
function(orvex_add_qt_tests kit library base_dir)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${base_dir}/*/qt/*_test.cpp")
    foreach(src IN LISTS tests)
        get_filename_component(test "${src}" NAME_WE)
        qt_add_executable(${test} "${src}")
        target_link_libraries(${test} PRIVATE ${library} Qt6::Test)
        target_compile_definitions(${test} PRIVATE ORVEX_TESTDATA="${ORVEX_TESTDATA}")
        set(runtime "${CMAKE_CURRENT_BINARY_DIR}/test-runtime/${test}")
        file(MAKE_DIRECTORY "${runtime}")
        file(CHMOD "${runtime}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
        set(env "XDG_RUNTIME_DIR=${runtime}"
                "ORVEX_DOCUMENTS=${CMAKE_CURRENT_BINARY_DIR}/test-documents/${test}")
        set(leaks "detect_leaks=1:fast_unwind_on_malloc=0")
        if(test MATCHES "3D_test$")
            add_test(NAME ${kit}.${test}
                     COMMAND xvfb-run -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:${test}>)
            # Without a session bus libdbus would try to start one.
            list(APPEND env "QT_QPA_PLATFORM=xcb" "DBUS_SESSION_BUS_ADDRESS=disabled:")
            # Address and undefined-behaviour checks stay on, leak checks
            # cannot: Mesa's llvmpipe keeps a few blocks until after the
            # check, and they cannot be told apart from ours for a
            # suppression. Mesa has no frame pointers (the fast unwinder
            # stops in it with a garbage frame), and the slow unwinder
            # deadlocks on the unwinder's lock in Qt's render thread. The
            # same C++ is leak-checked by the offscreen tests.
            set(leaks "detect_leaks=0")
        else()
            add_test(NAME ${kit}.${test} COMMAND ${test})
            list(APPEND env "QT_QPA_PLATFORM=offscreen")
        endif()
        if(ORVEX_SANITIZE)
            list(APPEND env "ASAN_OPTIONS=${leaks}"
                 "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/OrvexTools/lsan.supp:print_suppressions=0")
        endif()
        set_tests_properties(${kit}.${test} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
    endforeach()
endfunction()
