# Warnings for our own files only. JUCE's module sources are compiled inside selkor_core and
# trip GCC 12's -Wdangling-pointer, so warnings are attached per source file, never -Werror.
set (SELKOR_WARNING_FLAGS -Wall -Wextra -Wshadow=local -Wno-missing-field-initializers)

function (selkor_enable_warnings target)
    get_target_property (sources ${target} SOURCES)
    foreach (source IN LISTS sources)
        if (NOT source MATCHES "/juce_modules/|/modules/juce_")
            set_property (SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${SELKOR_WARNING_FLAGS})
        endif()
    endforeach()
endfunction()
