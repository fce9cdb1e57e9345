# nimbrel_unity_sources(TARGET...): the targets' own sources compiled as unity units.
#
# The program's sources each parse the Qt Widgets headers (and the libraries' their own common
# headers); a few sources compiled as one unit parse and instantiate them once. Each source keeps
# its private helpers apart from those of its neighbours (a namespace of its own or a telling
# name) and undefines its own macros.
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
