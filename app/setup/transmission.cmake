# The sentence and PGN transmission dialogs, the NMEA 2000 settings dialog and the help box that
# the setup pages share.
add_library(NimbrelSetupTransmission STATIC
    ${CMAKE_CURRENT_LIST_DIR}/scrollpane.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setuphelptext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setuphelp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sentencetables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transmissionstation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/spinbutton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bandwidthreadout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tiprelay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setupdevicetab.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setupfunctionlist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setupfunctiondev.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setupfunctiondlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setupfunction2kpgns.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setupfunction2kdev.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setupfunction2kdlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setuptransmissiondlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setup2000dlg.cpp
)
target_include_directories(NimbrelSetupTransmission PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(NimbrelSetupTransmission PUBLIC NimbrelAppCommon Dorvane NimbrelPlatform
    Qt6::Widgets)

nimbrel_add_test(setup_transmission_test
    SOURCES ${CMAKE_SOURCE_DIR}/instruments/tests/qttestmain.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/setuphelp_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/sentencetables_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/sentencedialog_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/pgndialog_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/setup2000dlg_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/transmissionscreenshots_test.cpp
    LIBS NimbrelSetupTransmission Qt6::Test
    LABELS setup)
target_compile_definitions(setup_transmission_test PRIVATE
    NIMBREL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
