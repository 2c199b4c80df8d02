# RapidJSON is header-only. Builds get its folder alone, so that the cross build takes no other header of the
# host's /usr/include for one of its target's.
include(${CMAKE_CURRENT_LIST_DIR}/KmFilterFindRapidJson.cmake)
kmfilter_find_rapidjson(rapidjson_include_dir)
if(NOT rapidjson_include_dir)
    message(FATAL_ERROR "RapidJSON is missing; the protocol stack's JSON requests need its headers. Install the "
        "Debian package rapidjson-dev, or name the folder of RapidJSON's CMake package with "
        "-DRapidJSON_DIR=<folder>, or the folder that holds rapidjson/reader.h with "
        "-DKMFILTER_RAPIDJSON_INCLUDE_DIR=<folder>; or build the module and the host without the stack with "
        "-DKMFILTER_STACK=OFF -DKMFILTER_TESTS=OFF -DKMFILTER_BENCHMARKS=OFF.")
endif()
set(rapidjson_dir ${CMAKE_BINARY_DIR}/rapidjson)
file(MAKE_DIRECTORY ${rapidjson_dir})
file(CREATE_LINK ${rapidjson_include_dir}/rapidjson ${rapidjson_dir}/rapidjson SYMBOLIC)
add_library(km_rapidjson INTERFACE)
target_include_directories(km_rapidjson SYSTEM INTERFACE $<BUILD_INTERFACE:${rapidjson_dir}>)
