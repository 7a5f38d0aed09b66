# Every unit of the program includes one or more JUCE module headers, which cost far more to
# parse than the unit itself. A precompiled header of the heaviest ones keeps a cold build
# (CI on two cores, twice over with the ThreadSanitizer step) affordable.

set (SELKOR_PRECOMPILED_HEADERS
    <juce_audio_utils/juce_audio_utils.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_gui_extra/juce_gui_extra.h>)

# ccache caches units built against a precompiled header only when it may ignore the
# header's macro and time stamps and the compiler names the header in its preprocessed output.
if (CCACHE_PROGRAM)
    add_compile_options ($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
endif()

function (selkor_precompile_headers target)
    target_precompile_headers (${target} PRIVATE ${SELKOR_PRECOMPILED_HEADERS} ${ARGN})
endfunction()

# The JUCE module sources set their own configuration macros before including their headers,
# so they are compiled without the precompiled header, and each on its own in a unity build (each
# is a unity source of its module already). A batched target takes its warning flags as a whole
# (SelkorWarnings.cmake); the module sources are silenced there, as they are not ours to mend.
function (selkor_compile_juce_modules_on_their_own target)
    get_target_property (batched ${target} UNITY_BUILD)
    get_target_property (core_includes juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
    foreach (folder IN LISTS core_includes)
        if (EXISTS "${folder}/juce_core/juce_core.cpp")
            file (GLOB juce_module_sources "${folder}/*/*.cpp")
            set_source_files_properties (${juce_module_sources} TARGET_DIRECTORY ${target}
                                         PROPERTIES SKIP_PRECOMPILE_HEADERS ON
                                                    SKIP_UNITY_BUILD_INCLUSION ON)
            if (batched)
                set_property (SOURCE ${juce_module_sources} TARGET_DIRECTORY ${target}
                              APPEND PROPERTY COMPILE_OPTIONS -w)
            endif()
        endif()
    endforeach()
endfunction()
