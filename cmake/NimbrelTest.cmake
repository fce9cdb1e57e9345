# nimbrel_add_test(NAME SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable, registered with CTest test by test. GUI tests run on Qt's
# offscreen platform; every test gets its own registry hives and runtime folder, and one that hangs
# prints its threads' stacks before the runner stops it.
#
# The sources that many test programs share (the settings isolation and the locale taken from the
# environment that every one links, the QApplication entry of the widget tests) are compiled once
# and linked into each.
option(NIMBREL_UNITY_TESTS "Compile each test program's sources as unity units" ON)

function(_nimbrel_shared_test_objects)
    if(TARGET NimbrelTestIsolation)
        return()
    endif()
    add_library(NimbrelTestIsolation OBJECT ${CMAKE_SOURCE_DIR}/testing/isolation/testisolation.cpp
                ${CMAKE_SOURCE_DIR}/testing/isolation/hangreport.cpp)
    add_library(NimbrelTestLocale OBJECT ${CMAKE_SOURCE_DIR}/testing/isolation/testlocale.cpp)
    target_link_libraries(NimbrelTestLocale PRIVATE GTest::gtest)
    add_library(NimbrelQtTestMain OBJECT ${CMAKE_SOURCE_DIR}/instruments/tests/qttestmain.cpp)
    target_link_libraries(NimbrelQtTestMain PRIVATE NimbrelPrompterQt Qt6::Widgets GTest::gtest)
endfunction()

function(nimbrel_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    _nimbrel_shared_test_objects()
    set(shared $<TARGET_OBJECTS:NimbrelTestIsolation> $<TARGET_OBJECTS:NimbrelTestLocale>)
    set(qtmain ${CMAKE_SOURCE_DIR}/instruments/tests/qttestmain.cpp)
    foreach(source ${ARG_SOURCES})
        get_filename_component(path ${source} ABSOLUTE)
        if(path STREQUAL qtmain)
            list(REMOVE_ITEM ARG_SOURCES ${source})
            list(APPEND shared $<TARGET_OBJECTS:NimbrelQtTestMain>)
            # The widget tests run under the program's own application object.
            list(APPEND ARG_LIBS NimbrelPrompterQt)
        endif()
    endforeach()
    add_executable(${name} ${ARG_SOURCES} ${shared})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                          Threads::Threads)
    # The product's own sources keep the build's optimisation; the tests' code is compiled at -O1
    # (-O0 in the sanitizer builds), which at -O2 (-O1) took two to three times as long for no gain
    # in what the tests check.
    target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>
                                           $<$<CONFIG:Debug>:-O0>)
    # A test program's sources share most of their headers (Qt, GoogleTest, the code under
    # test): compiled a few at a time as one unit, those are parsed and instantiated once.
    if(NIMBREL_UNITY_TESTS)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 10)
        # A fixture in a source's anonymous namespace is no fault when the unit includes that
        # source: only one unit sees it.
        target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            LABELS "${ARG_LABELS}"
            TIMEOUT 300
            # One value per property: a list here would be split into separate arguments.
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            ENVIRONMENT_MODIFICATION "NIMBREL_TEST_TMP=set:${CMAKE_BINARY_DIR}/test-tmp")
endfunction()
