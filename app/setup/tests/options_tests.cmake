# The options sheet and its pages, over a recording station interface.
nimbrel_add_test(setup_options_test
    SOURCES ${CMAKE_SOURCE_DIR}/instruments/tests/qttestmain.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/setupoptionsdlg_test.cpp
    LIBS NimbrelSetupOptions Qt6::Test
    LABELS setup)
target_include_directories(setup_options_test PRIVATE ${CMAKE_SOURCE_DIR}/stationif/tests)
