# cmake -DCONFIG=<file> [-DFILES=<files>] -P CheckLayer.cmake
# Fails, naming each file and line, where one layer's file includes a header that the layer may not include.
# CONFIG, written by km_check_layers, sets:
#   layer, files      the layer's target, and its sources and headers (FILES reads others in their place)
#   roots             the layer's include directories, in the compiler's order
#   tree              the folder whose headers all belong to layers
#   folders, names    each layer's folder, and in the same place its target
#   reachable         the folders of the layer and of the layers that it links
#   system            whether the layer includes system headers
#   source            the project's folder, which the messages name files from
cmake_minimum_required(VERSION 3.25)
include(${CONFIG})
list(REMOVE_ITEM roots "")
if(DEFINED FILES)
    set(files ${FILES})
endif()

# Gives the header that `#include <delimiter><name>` in <file> finds, as the compiler searches, or nothing.
function(find_header file delimiter name out)
    set(places ${roots})
    if(delimiter STREQUAL "\"")
        get_filename_component(folder ${file} DIRECTORY)
        list(PREPEND places ${folder})
    endif()
    foreach(place IN LISTS places)
        if(EXISTS ${place}/${name} AND NOT IS_DIRECTORY ${place}/${name})
            get_filename_component(header ${place}/${name} ABSOLUTE)
            set(${out} ${header} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

# Gives why the layer may not include <name>, or nothing where it may.
function(judge file delimiter name out)
    set(${out} "" PARENT_SCOPE)
    find_header(${file} ${delimiter} ${name} header)
    if(NOT header)
        if(delimiter STREQUAL "\"")
            set(${out} "names no header of ${layer} or of what it links" PARENT_SCOPE)
        elseif(NOT system AND name MATCHES "[./]") # The standard library's names have neither.
            set(${out} "is a header of the system or of a library that ${layer} does not link" PARENT_SCOPE)
        endif()
        return()
    endif()

    get_filename_component(folder ${header} DIRECTORY)
    list(FIND folders ${folder} index)
    if(index GREATER_EQUAL 0)
        if(NOT folder IN_LIST reachable)
            list(GET names ${index} reached)
            set(${out} "reaches ${reached}, which ${layer} does not link" PARENT_SCOPE)
        endif()
    else()
        # Elsewhere lie the headers of a library that the layer links, whose folder is one of its roots.
        cmake_path(IS_PREFIX tree ${header} NORMALIZE in_tree)
        if(in_tree)
            set(${out} "reaches a header that lies in no layer" PARENT_SCOPE)
        endif()
    endif()
endfunction()

set(faults 0)
foreach(file IN LISTS files)
    file(READ ${file} text)
    # Brackets, semicolons and backslashes would join lines of the list.
    string(REGEX REPLACE "[][;\\\\]" " " text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    file(RELATIVE_PATH shown ${source} ${file})
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*(([<\"])([^>\"]*)[>\"])")
            set(written ${CMAKE_MATCH_1})
            judge(${file} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} fault)
            if(fault)
                message(NOTICE "${shown}:${number}: error: the include of ${written} ${fault}")
                math(EXPR faults "${faults} + 1")
            endif()
        endif()
    endforeach()
endforeach()

if(faults GREATER 0)
    message(FATAL_ERROR "${layer} includes headers that it may not include: ${faults}.")
endif()
