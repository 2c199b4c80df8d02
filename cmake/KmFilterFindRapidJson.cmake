# kmfilter_find_rapidjson(<variable>)
# Sets <variable> to the folder that holds rapidjson/reader.h, or to <variable>-NOTFOUND. RapidJSON's own CMake
# package names the folder; where it is missing, or names none that holds the headers, the usual folders are
# searched. The build and the installed package find it alike.
function(kmfilter_find_rapidjson out)
    find_package(RapidJSON CONFIG QUIET)
    foreach(folder IN LISTS RapidJSON_INCLUDE_DIRS RAPIDJSON_INCLUDE_DIRS)
        if(EXISTS ${folder}/rapidjson/reader.h)
            set(${out} ${folder} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    # A cross build searches the host's folders too: the headers are the same for every target.
    find_path(KMFILTER_RAPIDJSON_INCLUDE_DIR rapidjson/reader.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
    set(${out} ${KMFILTER_RAPIDJSON_INCLUDE_DIR} PARENT_SCOPE)
endfunction()
