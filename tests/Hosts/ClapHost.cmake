# The CLAP test host: the shared fake host lives in the test support library (the unit tests
# of Source/Clap use it too); the host test loads the built Selkor.clap with dlopen, as a
# CLAP host does.

set (SELKOR_CLAP_TEST_HOST_SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/Support/ClapTestHost.cpp")
target_sources (selkor_test_support PRIVATE "${SELKOR_CLAP_TEST_HOST_SOURCE}")
set_property (SOURCE "${SELKOR_CLAP_TEST_HOST_SOURCE}" TARGET_DIRECTORY selkor_test_support
              APPEND PROPERTY COMPILE_OPTIONS ${SELKOR_WARNING_FLAGS})

selkor_add_test_executable (selkor_clap_host_tests SHOWS_WINDOWS Hosts/ClapHostTest.cpp)
add_dependencies (selkor_clap_host_tests Selkor_CLAP)
target_link_libraries (selkor_clap_host_tests PRIVATE X11::X11 ${CMAKE_DL_LIBS})
target_compile_definitions (selkor_clap_host_tests PRIVATE
    SELKOR_TESTS_FOLDER="${CMAKE_CURRENT_SOURCE_DIR}"
    SELKOR_CLAP_FILE="$<TARGET_FILE:Selkor_CLAP>")

# Bonds across processes: a scripted CLAP host (tests/Hosts/BondHost.cpp) and a driver that starts
# several of them and the standalone program on one groups folder.
add_executable (selkor-bond-host Hosts/BondHost.cpp)
target_link_libraries (selkor-bond-host PRIVATE selkor_test_support ${CMAKE_DL_LIBS})
target_compile_options (selkor-bond-host PRIVATE ${SELKOR_TEST_CODE_OPTIMISATION})
selkor_enable_warnings (selkor-bond-host)
add_dependencies (selkor-bond-host Selkor_CLAP)
add_test (NAME BondAcrossProcesses
          COMMAND /usr/bin/python3 "${CMAKE_CURRENT_SOURCE_DIR}/Hosts/bond_processes_check.py"
                  "$<TARGET_FILE:selkor-bond-host>" "$<TARGET_FILE:Selkor_CLAP>" "$<TARGET_FILE:Selkor_Standalone>")
set_tests_properties (BondAcrossProcesses PROPERTIES TIMEOUT 240 RESOURCE_LOCK screen)

# Qtractor's plug-in scanner, a third-party host's probe, finds Selkor's editor; skipped without
# Debian's qtractor package, which scripts/install-deps.sh leaves out.
add_test (NAME QtractorScannerFindsTheEditor
          COMMAND /usr/bin/python3 "${CMAKE_CURRENT_SOURCE_DIR}/Hosts/qtractor_scan_check.py" "$<TARGET_FILE:Selkor_CLAP>")
set_tests_properties (QtractorScannerFindsTheEditor PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
