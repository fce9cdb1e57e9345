# The options sheet and its pages, over a recording station interface.
nimbrel_add_test(setup_options_test
    SOURCES ${CMAKE_SOURCE_DIR}/instruments/tests/qttestmain.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/setupoptionsdlg_test.cpp
    LIBS NimbrelSetupOptions Qt6::Test
    LABELS setup)
target_include_directories(setup_options_test PRIVATE ${CMAKE_SOURCE_DIR}/stationif/tests)

# The orientation pictures and off-screen drawing, the orientation dialog, its offset dialogs and
# the levelling assistant, over the pictures the skin generator draws.
nimbrel_add_test(setup_orientation_test
    SOURCES ${CMAKE_SOURCE_DIR}/instruments/tests/qttestmain.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/setupdib_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/setuporientationdlg_test.cpp
    LIBS NimbrelSetupOptions Qt6::Test
    LABELS setup)
target_include_directories(setup_orientation_test PRIVATE ${CMAKE_SOURCE_DIR}/stationif/tests)
add_dependencies(setup_orientation_test NimbrelSkins)
target_compile_definitions(setup_orientation_test PRIVATE NIMBREL_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
