# The sensor options sheet with its four pages, and the sensor orientation dialog with its offset
# dialogs, the levelling assistant and their off-screen drawing.
add_library(NimbrelSetupOptions STATIC
    optionspage.cpp
    setupoptionsdlg.cpp
    setupaltitudedlg.cpp
    setupgpsdlg.cpp
    setupdampingdlg.cpp
    setuptruewinddlg.cpp
    setupdib.cpp
    setupmemdc.cpp
    offsetpicturedlg.cpp
    setupazimuthdlg.cpp
    tiltoffsetdlg.cpp
    setuppitchdlg.cpp
    setuprolldlg.cpp
    setuppitchrolldlg.cpp
    setuporientationdlg.cpp
)
target_include_directories(NimbrelSetupOptions PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(NimbrelSetupOptions PUBLIC NimbrelSetupTransmission NimbrelAppCommon NimbrelInstruments Dorvane NimbrelPlatform
    Qt6::Widgets)

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/options_tests.cmake)
    include(${CMAKE_CURRENT_SOURCE_DIR}/tests/options_tests.cmake)
endif()
