# A unity build compiles the library's units in batches, each batch as one translation unit, so the
# JUCE and project headers they share are read, and the inline code they use is instantiated and
# compiled, once per batch rather than once per unit. It is meant for one-off builds: a fresh
# build/ made by scripts/build.sh (CI, a first run) and CI's sanitizer step, where every unit is
# compiled a second time, instrumented. An everyday build keeps one object per unit, so an edit
# recompiles only its own file.
#
# Units batched together share one translation unit: no two units of the library may define the same
# name at file scope (in an anonymous namespace, as a static function, or brought in by a file-scope
# using-directive). Give such a helper a name that says what it does in its own unit, or share one
# definition; the unity build fails otherwise.
#
# The test and benchmark files keep helpers of their own at file scope, many under the same names,
# so they are batched by cmake/unity_test_batches.py instead: when CMake configures, it reads them
# and puts two files into one batch only where no name declared at file scope in one appears in the
# other (see the script for the rules). A new test file never needs renaming to fit; it lands in
# a batch where it fits, or in one of its own.

option (SELKOR_UNITY_BUILD "Compile the library, the tests and the benchmarks in batches of units (for one-off builds)" OFF)
set (SELKOR_UNITY_BATCH_SIZE 16 CACHE STRING "Units compiled together in one batch of a unity build")

function (selkor_enable_unity_build target)
    if (SELKOR_UNITY_BUILD)
        set_target_properties (${target} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_MODE BATCH
            UNITY_BUILD_BATCH_SIZE ${SELKOR_UNITY_BATCH_SIZE})
    endif()
endfunction()

set (SELKOR_UNITY_TEST_BATCH_SIZE 8 CACHE STRING "Test or benchmark files compiled together in one batch of a unity build")

# selkor_batch_files_apart (<target>): in a unity build, batches the target's sources whose names
# match *Test.cpp or *Benchmark.cpp into groups whose file-scope names cannot meet; its other
# sources are compiled one by one. Call it before selkor_enable_warnings.
function (selkor_batch_files_apart target)
    if (NOT SELKOR_UNITY_BUILD OR SELKOR_UNITY_TEST_BATCH_SIZE LESS 2)
        return()
    endif()

    find_package (Python3 REQUIRED COMPONENTS Interpreter)
    get_target_property (sources ${target} SOURCES)
    get_target_property (source_dir ${target} SOURCE_DIR)
    set (files)
    foreach (source IN LISTS sources)
        if (source MATCHES "(Test|Benchmark)\\.cpp$")
            cmake_path (ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE file)
            list (APPEND files "${file}")
        endif()
    endforeach()

    list (LENGTH files file_count)
    if (file_count LESS 2)
        return()
    endif()

    set (script "${CMAKE_SOURCE_DIR}/cmake/unity_test_batches.py")
    set (file_list "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_files.txt")
    set (batch_list "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_batches.txt")
    list (JOIN files "\n" file_lines)
    file (WRITE "${file_list}" "${file_lines}\n")
    execute_process (COMMAND "${Python3_EXECUTABLE}" "${script}" ${SELKOR_UNITY_TEST_BATCH_SIZE}
                             "${batch_list}" "@${file_list}"
                     RESULT_VARIABLE result)
    if (NOT result EQUAL 0)
        message (FATAL_ERROR "cmake/unity_test_batches.py could not batch the files of ${target}")
    endif()

    file (STRINGS "${batch_list}" batches)
    foreach (line IN LISTS batches)
        string (FIND "${line}" " " separator)
        string (SUBSTRING "${line}" 0 ${separator} batch)
        math (EXPR path_start "${separator} + 1")
        string (SUBSTRING "${line}" ${path_start} -1 file)
        set_source_files_properties ("${file}" TARGET_DIRECTORY ${target}
                                     PROPERTIES UNITY_GROUP "${target}_${batch}")
    endforeach()
    set_target_properties (${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # GCC takes a batched file for a header and warns of every test fixture in an anonymous
    # namespace that a test class derives from, which is only so in a header.
    if (CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options (${target} PRIVATE -Wno-subobject-linkage)
    endif()
    # A change to any of the files may move it to another batch.
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files} "${script}")
endfunction()
