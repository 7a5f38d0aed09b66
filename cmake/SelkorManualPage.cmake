# The manual's page process, selkor-manual-page: WebKitGTK in a GtkPlug of its own, which the
# Manual panel starts and embeds. GTK never runs inside the standalone program's or a host's
# process. It is linked against GTK 3 and WebKitGTK by their sonames; where they are missing at
# run time the program does not start and the panel offers the manual in the system's browser.

pkg_check_modules (SELKOR_MANUAL_PAGE_DEPS REQUIRED IMPORTED_TARGET webkit2gtk-4.0 gtk+-x11-3.0)

add_executable (selkor-manual-page "${CMAKE_SOURCE_DIR}/Source/Deliverables/ManualPageProgram.cpp")
target_include_directories (selkor-manual-page PRIVATE "${CMAKE_SOURCE_DIR}/Source")
target_link_libraries (selkor-manual-page PRIVATE PkgConfig::SELKOR_MANUAL_PAGE_DEPS)
selkor_enable_warnings (selkor-manual-page)

# Never instrumented: a sanitizer runtime in a GTK and WebKit process only reports the
# uninstrumented libraries, and the page's tests are about the panel's side.
target_compile_options (selkor-manual-page PRIVATE -fno-sanitize=all)
target_link_options (selkor-manual-page PRIVATE -fno-sanitize=all)

# selkor_install_manual_page (<target> <folder>): the page program goes into the folder after the
# target is built (beside its binary, where the panel looks for it); the target is built again
# whenever the page program changes, so the copy never goes stale.
function (selkor_install_manual_page target folder)
    add_dependencies (${target} selkor-manual-page)
    set_property (TARGET ${target} APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:selkor-manual-page>")
    add_custom_command (TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:selkor-manual-page>" "${folder}/selkor-manual-page"
        VERBATIM)
endfunction()
