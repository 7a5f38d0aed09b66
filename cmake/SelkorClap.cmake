# The CLAP plug-in: a module exporting only clap_entry, over the same selkor_core as the
# standalone program and the VST3 plug-in. Our own CLAP layer lives in Source/Clap/.

add_library (Selkor_CLAP MODULE "${CMAKE_SOURCE_DIR}/Source/Deliverables/ClapEntry.cpp")
target_link_libraries (Selkor_CLAP PRIVATE selkor_core)
target_link_options (Selkor_CLAP PRIVATE -Wl,--no-undefined)

# Beside the other deliverables: build/Selkor_artefacts/<config>/CLAP/Selkor.clap
set_target_properties (Selkor_CLAP PROPERTIES
    OUTPUT_NAME "Selkor"
    PREFIX ""
    SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/Selkor_artefacts/$<CONFIG>/CLAP"
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

selkor_enable_warnings (Selkor_CLAP)
selkor_copy_resources (Selkor_CLAP "$<TARGET_FILE_DIR:Selkor_CLAP>/Resources")
selkor_install_manual_page (Selkor_CLAP "$<TARGET_FILE_DIR:Selkor_CLAP>")

add_dependencies (Selkor_All Selkor_CLAP)
