# nimbrel_add_test(NAME SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable, registered with CTest test by test. GUI tests run on Qt's
# offscreen platform; every test gets its own registry hives and runtime folder.
function(nimbrel_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/testing/isolation/testisolation.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                          Threads::Threads)
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            LABELS "${ARG_LABELS}"
            TIMEOUT 300
            # One value per property: a list here would be split into separate arguments.
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            ENVIRONMENT_MODIFICATION "NIMBREL_TEST_TMP=set:${CMAKE_BINARY_DIR}/test-tmp")
endfunction()
