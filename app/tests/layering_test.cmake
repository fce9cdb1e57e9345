# The program's folders bottom to top: what every dialog stands on, the communications dialogs,
# the setup dialogs, the main window with the program. A folder includes only from the folders
# below it; any include form counts ("app/setup/x.h", <app/setup/x.h>, "../setup/x.h").
#
#   cmake -DAPP_DIR=<folder holding the four> -P layering_test.cmake
# Prints each include that runs upward and how many there are; fails when there is one.
if(NOT APP_DIR)
    message(FATAL_ERROR "APP_DIR not given")
endif()

set(order common comms setup mainwindow)
list(LENGTH order count)
math(EXPR last "${count} - 1")

set(upward 0)
foreach(i RANGE ${last})
    list(GET order ${i} folder)
    if(NOT IS_DIRECTORY "${APP_DIR}/${folder}")
        message(FATAL_ERROR "${APP_DIR}/${folder} is missing")
    endif()
    math(EXPR next "${i} + 1")
    if(next GREATER last)
        break()
    endif()
    set(higher "")
    foreach(j RANGE ${next} ${last})
        list(GET order ${j} name)
        list(APPEND higher ${name})
    endforeach()
    list(JOIN higher "|" higher)

    file(GLOB_RECURSE sources LIST_DIRECTORIES false
        "${APP_DIR}/${folder}/*.h" "${APP_DIR}/${folder}/*.hpp" "${APP_DIR}/${folder}/*.cpp"
        "${APP_DIR}/${folder}/*.cc" "${APP_DIR}/${folder}/*.inc")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes
            REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]([^\">]*/)?(${higher})/")
        foreach(line IN LISTS includes)
            file(RELATIVE_PATH shown "${APP_DIR}" "${source}")
            message("${shown} includes a higher folder: ${line}")
            math(EXPR upward "${upward} + 1")
        endforeach()
    endforeach()
endforeach()

message("${upward} include(s) run upward")
if(upward GREATER 0)
    message(FATAL_ERROR "the folders of app/ include upward")
endif()
