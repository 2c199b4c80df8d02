# What `cmake --install` gives: the module, the public headers, and the protocol stack as static libraries with
# the headers that a host needs to derive a server, all described by the CMake package KmFilter.
#
#     find_package(KmFilter REQUIRED)
#     target_link_libraries(my_host PRIVATE KmFilter::stack)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(stack_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/kmfilter/stack)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/KmFilter)

# The stack's layers, lowest first, and one target that stands for all of them.
set(stack_layers km_platform km_os km_ovx km_watch_symbols km_watch_handles km_watch_access km_watch_notify
    km_watch_json km_watch_persist km_watch km_watch_servers)
add_library(km_stack INTERFACE)
target_link_libraries(km_stack INTERFACE km_watch_servers)

# Installed, the stack's headers keep their tree below a folder of their own, so that "Ovx/...", "os/..." and
# "platform/..." resolve as in the build.
target_include_directories(km_headers INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(km_platform PUBLIC $<INSTALL_INTERFACE:${stack_include_dir}>)

# KmFilter::module, KmFilter::stack, and each layer by its name without the prefix, e.g. KmFilter::watch_json.
set_target_properties(KmFilterW32 PROPERTIES EXPORT_NAME module)
foreach(target IN ITEMS km_headers km_rapidjson km_stack LISTS stack_layers)
    string(REGEX REPLACE "^km_" "" name ${target})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
endforeach()

# The module is loaded, never linked, so it lies apart from the libraries.
install(TARGETS KmFilterW32 EXPORT KmFilterTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kmfilter)
install(TARGETS km_headers km_rapidjson km_stack ${stack_layers} EXPORT KmFilterTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kmfilter DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/platform ${PROJECT_SOURCE_DIR}/src/os ${PROJECT_SOURCE_DIR}/src/Ovx
    DESTINATION ${stack_include_dir} FILES_MATCHING PATTERN "*.h")

install(EXPORT KmFilterTargets NAMESPACE KmFilter:: DESTINATION ${package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KmFilterConfig.cmake.in
    ${PROJECT_BINARY_DIR}/KmFilterConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KmFilterConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KmFilterConfig.cmake ${PROJECT_BINARY_DIR}/KmFilterConfigVersion.cmake
    DESTINATION ${package_dir})
