# km_layer(<target> <folder> [<layers below it>...])
# A static library of the sources that lie directly in <folder>. The layers and libraries that it links are those
# whose headers its files may include; km_check_layers holds them to that.
function(km_layer target folder)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${ARGN})
    target_compile_options(${target} PRIVATE ${KMFILTER_WARNINGS} -ffunction-sections -fdata-sections)
    get_filename_component(folder ${folder} ABSOLUTE)
    set_target_properties(${target} PROPERTIES KM_LAYER_FOLDER ${folder})
    set_property(GLOBAL APPEND PROPERTY KM_LAYERS ${target})
endfunction()

# km_check_layers()
# Makes the build of each layer in this folder and below it fail, at the file and line, where one of its files
# includes a header of a layer that it does not link (one above it or beside it), a header of this folder that
# lies in no layer, or a system header. Only a layer whose property KM_SYSTEM_HEADERS is set includes system
# headers; those of the standard library (a name without a dot or a slash) any layer does.
function(km_check_layers)
    get_property(layers GLOBAL PROPERTY KM_LAYERS)
    km_layer_folders(folders ${layers})
    set(script ${PROJECT_SOURCE_DIR}/cmake/CheckLayer.cmake)
    foreach(layer IN LISTS layers)
        get_target_property(folder ${layer} KM_LAYER_FOLDER)
        cmake_path(IS_PREFIX CMAKE_CURRENT_SOURCE_DIR ${folder} inside)
        if(NOT inside)
            continue()
        endif()
        file(GLOB files CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
        km_linked(${layer} linked)
        km_layer_folders(reachable ${layer} ${linked})
        get_target_property(system ${layer} KM_SYSTEM_HEADERS)

        # The include directories are known once the targets are generated.
        set(config ${PROJECT_BINARY_DIR}/layers/${layer}.cmake)
        file(GENERATE OUTPUT ${config} CONTENT "set(layer ${layer})
set(files \"${files}\")
set(roots \"$<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>\")
set(tree ${CMAKE_CURRENT_SOURCE_DIR})
set(folders \"${folders}\")
set(names \"${layers}\")
set(reachable \"${reachable}\")
set(system $<BOOL:${system}>)
set(source ${PROJECT_SOURCE_DIR})
")
        set(stamp ${PROJECT_BINARY_DIR}/layers/${layer}.checked)
        add_custom_command(OUTPUT ${stamp}
            COMMAND ${CMAKE_COMMAND} -DCONFIG=${config} -P ${script}
            COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
            DEPENDS ${files} ${config} ${script}
            COMMENT "Checking the includes of ${layer}")
        add_custom_target(${layer}_includes DEPENDS ${stamp})
        add_dependencies(${layer} ${layer}_includes)
    endforeach()
endfunction()

# km_layer_folders(<out> [<targets>...])
# Gives the folders of those of the targets that are layers, in their order.
function(km_layer_folders out)
    set(folders)
    foreach(target IN LISTS ARGN)
        get_target_property(folder ${target} KM_LAYER_FOLDER)
        if(folder)
            list(APPEND folders ${folder})
        endif()
    endforeach()
    set(${out} ${folders} PARENT_SCOPE)
endfunction()

# Gives the targets that <target> links, itself or through those it links.
function(km_linked target out)
    set(linked)
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending next)
        get_target_property(direct ${next} INTERFACE_LINK_LIBRARIES)
        foreach(name IN LISTS direct)
            if(TARGET ${name} AND NOT name IN_LIST linked)
                list(APPEND linked ${name})
                list(APPEND pending ${name})
            endif()
        endforeach()
    endwhile()
    set(${out} ${linked} PARENT_SCOPE)
endfunction()
