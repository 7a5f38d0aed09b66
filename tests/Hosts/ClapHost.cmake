# The CLAP test host: the shared fake host lives in the test support library (the unit tests
# of Source/Clap use it too); the host test loads the built Selkor.clap with dlopen, as a
# CLAP host does.

target_sources (selkor_test_support PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../Support/ClapTestHost.cpp")

selkor_add_test_executable (selkor_clap_host_tests Hosts/ClapHostTest.cpp)
add_dependencies (selkor_clap_host_tests Selkor_CLAP)
target_link_libraries (selkor_clap_host_tests PRIVATE X11::X11 ${CMAKE_DL_LIBS})
target_compile_definitions (selkor_clap_host_tests PRIVATE
    SELKOR_CLAP_FILE="$<TARGET_FILE:Selkor_CLAP>")
