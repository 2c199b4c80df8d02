# RapidJSON is header-only. Builds get its folder alone, so that the cross build takes no other header of the
# host's /usr/include for one of its target's.
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/reader.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(rapidjson_dir ${CMAKE_BINARY_DIR}/rapidjson)
file(MAKE_DIRECTORY ${rapidjson_dir})
file(CREATE_LINK ${RAPIDJSON_INCLUDE_DIR}/rapidjson ${rapidjson_dir}/rapidjson SYMBOLIC)
add_library(km_rapidjson INTERFACE)
target_include_directories(km_rapidjson SYSTEM INTERFACE $<BUILD_INTERFACE:${rapidjson_dir}>)
