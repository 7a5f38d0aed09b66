# The standalone program and the VST3 plug-in. Both wrap the SelkorProcessor that
# createPluginFilter in selkor_core returns; the plug-in identity lives only here.

juce_add_plugin (Selkor
    PRODUCT_NAME "Selkor"
    COMPANY_NAME "Ulmora"
    COMPANY_WEBSITE "https://ulmora.example"
    COMPANY_EMAIL "support@ulmora.example"
    BUNDLE_ID "com.ulmora.selkor"
    PLUGIN_MANUFACTURER_CODE Ulmr
    PLUGIN_CODE Slkr
    VERSION "2.0.0"
    DESCRIPTION "Selkor Sequence Generator"
    FORMATS Standalone VST3
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Fx
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_link_libraries (Selkor PRIVATE selkor_core)
selkor_enable_warnings (Selkor)

# The standalone program runs our own application, holder and window (in selkor_core); JUCE's
# stock standalone application and window are not compiled.
target_compile_definitions (Selkor_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_sources (Selkor_Standalone PRIVATE "${CMAKE_SOURCE_DIR}/Source/Deliverables/StandaloneEntry.cpp")

# On Linux the VST3 binary sits in Selkor.vst3/Contents/x86_64-linux.
set (SELKOR_VST3_BUNDLE_DIR "$<PATH:GET_PARENT_PATH,$<PATH:GET_PARENT_PATH,$<TARGET_FILE_DIR:Selkor_VST3>>>")

selkor_copy_resources (Selkor_Standalone "$<TARGET_FILE_DIR:Selkor_Standalone>/Resources")
selkor_copy_resources (Selkor_VST3 "${SELKOR_VST3_BUNDLE_DIR}/Contents/Resources")

# The manual's page program beside each binary: Standalone/, and the plug-in's own folder in the
# bundle (Contents/x86_64-linux/).
selkor_install_manual_page (Selkor_Standalone "$<TARGET_FILE_DIR:Selkor_Standalone>")
selkor_install_manual_page (Selkor_VST3 "$<TARGET_FILE_DIR:Selkor_VST3>")

if (EXISTS "${CMAKE_SOURCE_DIR}/cmake/SelkorClap.cmake")
    include (cmake/SelkorClap.cmake)
endif()
