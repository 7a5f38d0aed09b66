# selkor_core: every unit of the program plus the JUCE modules it uses, compiled once and
# linked by the deliverables, the tests and the benchmarks. JUCE modules are interface
# libraries that would compile their sources again in every consumer, so they are linked
# privately and their include folders and definitions are passed on by hand.

file (GLOB_RECURSE SELKOR_CORE_SOURCES CONFIGURE_DEPENDS
      "${CMAKE_SOURCE_DIR}/Source/*.cpp")
# Exported entry points of the deliverables live with their targets, not in the library.
list (FILTER SELKOR_CORE_SOURCES EXCLUDE REGEX "/Source/Deliverables/")

add_library (selkor_core STATIC ${SELKOR_CORE_SOURCES})

include (cmake/SelkorBinaryData.cmake)

target_include_directories (selkor_core PUBLIC "${CMAKE_SOURCE_DIR}/Source")

target_link_libraries (selkor_core
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_devices
        juce::juce_gui_extra
        juce::juce_gui_basics
        juce::juce_data_structures
        juce::juce_events
        juce::juce_core
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        # Its optimisation flags (-O3 in Release, the build type's own anyway) are the library's:
        # passed on, they would come after a consumer's own and undo the test code's lighter one.
        juce::juce_recommended_config_flags
    PUBLIC
        PkgConfig::SQLITE3
        selkor_pictures)

target_compile_definitions (selkor_core PUBLIC
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_CURL=0
    # The framework's Linux browser forks the running process for its page (a host's, in a
    # plug-in) and can wait for ever when it closes: the manual runs its own page process.
    JUCE_WEB_BROWSER=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Pass the module include folders and the JUCE_MODULE_AVAILABLE_* definitions on to every
# consumer, without the module sources.
target_include_directories (selkor_core INTERFACE
    $<TARGET_PROPERTY:selkor_core,INCLUDE_DIRECTORIES>)
target_compile_definitions (selkor_core INTERFACE
    $<TARGET_PROPERTY:selkor_core,COMPILE_DEFINITIONS>)

set_target_properties (selkor_core PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

selkor_enable_unity_build (selkor_core)
selkor_enable_warnings (selkor_core)
selkor_precompile_headers (selkor_core)
selkor_compile_juce_modules_on_their_own (selkor_core)

# The device database ships as a file that sqlite3 builds from its SQL text.
find_program (SELKOR_SQLITE3 sqlite3 REQUIRED)
set (SELKOR_MIDI_DEFINITIONS_DB "${CMAKE_BINARY_DIR}/generated/midi-definitions.db")
add_custom_command (OUTPUT "${SELKOR_MIDI_DEFINITIONS_DB}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${SELKOR_MIDI_DEFINITIONS_DB}"
    COMMAND "${SELKOR_SQLITE3}" -bail "${SELKOR_MIDI_DEFINITIONS_DB}"
            ".read '${CMAKE_SOURCE_DIR}/resources/midi-definitions.sql'"
    DEPENDS "${CMAKE_SOURCE_DIR}/resources/midi-definitions.sql"
    VERBATIM)
add_custom_target (selkor_midi_definitions DEPENDS "${SELKOR_MIDI_DEFINITIONS_DB}")

# Copies resources/ into a "Resources" folder, the one the program falls back to beside
# its binary. The trained models are read from the folder's root, so resources/models lands
# there rather than in a subfolder; the pictures are compiled into the program and stay out;
# the device database lands as the built file, not its SQL text. The copy runs when the target
# is linked, and the target links again whenever a file of resources/ or the database changes
# (a folder too, as a file is added or removed in it), so an edit of the manual or a style alone
# reaches the folder at the next build.
file (GLOB_RECURSE SELKOR_RESOURCE_FILES LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/*")
list (FILTER SELKOR_RESOURCE_FILES EXCLUDE REGEX "/resources/images(/|$)")

function (selkor_copy_resources target destination)
    add_dependencies (${target} selkor_midi_definitions)
    set_property (TARGET ${target} APPEND PROPERTY LINK_DEPENDS
                  "${CMAKE_SOURCE_DIR}/resources" ${SELKOR_RESOURCE_FILES} "${SELKOR_MIDI_DEFINITIONS_DB}")
    add_custom_command (TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${destination}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${destination}"
        COMMAND "${CMAKE_COMMAND}" -E copy_directory "${CMAKE_SOURCE_DIR}/resources" "${destination}"
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${destination}/models" "${destination}/images"
        COMMAND "${CMAKE_COMMAND}" -E copy_directory "${CMAKE_SOURCE_DIR}/resources/models" "${destination}"
        COMMAND "${CMAKE_COMMAND}" -E rm -f "${destination}/midi-definitions.sql"
        COMMAND "${CMAKE_COMMAND}" -E copy "${SELKOR_MIDI_DEFINITIONS_DB}" "${destination}"
        VERBATIM)
endfunction()

# The build stamp names the commit the sources came from. It is read once, when CMake
# configures, and written into a generated header that only the build-identity unit
# includes, so a new commit recompiles that one file and nothing else.
set (SELKOR_BUILD_COMMIT "00000000")
find_package (Git QUIET)
if (GIT_FOUND)
    execute_process (COMMAND "${GIT_EXECUTABLE}" rev-parse --short=8 HEAD
                     WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
                     OUTPUT_VARIABLE selkor_git_commit
                     OUTPUT_STRIP_TRAILING_WHITESPACE
                     RESULT_VARIABLE selkor_git_result
                     ERROR_QUIET)
    string (TOLOWER "${selkor_git_commit}" selkor_git_commit)
    if (selkor_git_result EQUAL 0 AND selkor_git_commit MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
        set (SELKOR_BUILD_COMMIT "${selkor_git_commit}")
    endif()
endif()

set (SELKOR_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file (CONFIGURE OUTPUT "${SELKOR_GENERATED_DIR}/SelkorBuildStamp.h"
      CONTENT "#pragma once\n\n#define SELKOR_BUILD_STAMP \"SELKOR_BUILD commit=@SELKOR_BUILD_COMMIT@\"\n"
      @ONLY)
target_include_directories (selkor_core PRIVATE "${SELKOR_GENERATED_DIR}")
