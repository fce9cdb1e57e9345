# The compass and paddle-wheel calibration wizards and the sensor offsets dialog, opened by the
# sensor hardware page.
add_library(NimbrelSetupCalibration STATIC
    ${CMAKE_CURRENT_LIST_DIR}/calcompassdlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/calpaddledlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/calpaddledlg_log.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setupoffsetdlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setupoffsetpage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setupoffsetdepthdlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setupoffsettempdlg.cpp
)
target_include_directories(NimbrelSetupCalibration PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(NimbrelSetupCalibration PUBLIC NimbrelSetupTransmission NimbrelAppCommon
    Dorvane NimbrelPlatform
    Qt6::Widgets)

# Tests: the wizards and the dialog over a station interface on fake station libraries.
nimbrel_add_test(setup_calibration_test
    SOURCES ${CMAKE_SOURCE_DIR}/instruments/tests/qttestmain.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/calcompassdlg_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/calpaddledlg_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/calpaddledlg_log_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/setupoffsetdlg_test.cpp
    LIBS NimbrelSetupCalibration Qt6::Test
    LABELS setup)
target_include_directories(setup_calibration_test PRIVATE ${CMAKE_SOURCE_DIR}/stationif/tests
    ${CMAKE_SOURCE_DIR}/instruments/tests)
target_compile_definitions(setup_calibration_test PRIVATE
    NIMBREL_SETUP_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
