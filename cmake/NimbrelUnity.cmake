# nimbrel_unity_sources(TARGET...): the targets' own sources compiled as unity units.
#
# Every source of the program's folders parses the Qt Widgets headers; a few sources compiled as
# one unit parse and instantiate them once. A source keeps its private helpers whose names another
# source of its library also uses in a namespace named after the file, and undefines its own
# macros, so that no source sees what a neighbour in its unit keeps to itself.
option(NIMBREL_UNITY_PRODUCT "Compile the program's and libraries' sources as unity units" ON)
set(NIMBREL_UNITY_PRODUCT_BATCH 16 CACHE STRING "Sources per unity unit of the program and libraries")

function(nimbrel_unity_sources)
    if(NOT NIMBREL_UNITY_PRODUCT)
        return()
    endif()
    set_target_properties(${ARGN} PROPERTIES
        UNITY_BUILD ON
        UNITY_BUILD_BATCH_SIZE ${NIMBREL_UNITY_PRODUCT_BATCH})
endfunction()
