# Warnings for our own files only. JUCE's module sources are compiled inside selkor_core and
# trip GCC 12's -Wdangling-pointer, so warnings are attached per source file, never -Werror.
set (SELKOR_WARNING_FLAGS -Wall -Wextra -Wshadow=local -Wno-missing-field-initializers)

function (selkor_enable_warnings target)
    # A unity build leaves every source with options of its own out of its batches, so a batched
    # target takes the flags as a whole (its JUCE module sources are silenced by
    # selkor_compile_juce_modules_on_their_own).
    get_target_property (batched ${target} UNITY_BUILD)
    if (batched)
        target_compile_options (${target} PRIVATE ${SELKOR_WARNING_FLAGS})
        return()
    endif()

    get_target_property (sources ${target} SOURCES)
    foreach (source IN LISTS sources)
        if (NOT source MATCHES "/juce_modules/|/modules/juce_")
            set_property (SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${SELKOR_WARNING_FLAGS})
        endif()
    endforeach()
endfunction()
