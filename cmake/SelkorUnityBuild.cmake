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
# definition; the unity build fails otherwise. The test files are not batched: many of them keep
# helpers of the same name, and the sanitizer step compiles only a few of them.

option (SELKOR_UNITY_BUILD "Compile the library in batches of units (for one-off builds)" OFF)
set (SELKOR_UNITY_BATCH_SIZE 16 CACHE STRING "Units compiled together in one batch of a unity build")

function (selkor_enable_unity_build target)
    if (SELKOR_UNITY_BUILD)
        set_target_properties (${target} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_MODE BATCH
            UNITY_BUILD_BATCH_SIZE ${SELKOR_UNITY_BATCH_SIZE})
    endif()
endfunction()
