# What `cmake --install` gives, as the CMake package KmFilter with four components, and as pkg-config files:
#   module    KmFilter::module, the loadable module, in <libdir>/kmfilter/
#   headers   KmFilter::headers, the public headers in <includedir>/kmfilter/ (pkg-config: kmfilter)
#   host      KmFilter::host, the in-process runtime that loads the module and routes packets (kmfilter-host)
#   stack     KmFilter::stack, the protocol stack that a host links to derive a server (kmfilter-stack)
# The host's and the stack's headers keep their tree below <includedir>/kmfilter/stack/, so that "host/...",
# "Ovx/...", "os/..." and "platform/..." resolve as in the build; their static libraries lie in
# <libdir>/kmfilter/. Only the stack needs RapidJSON.
#
#     find_package(KmFilter REQUIRED COMPONENTS host stack)
#     target_link_libraries(my_host PRIVATE KmFilter::host KmFilter::stack)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(stack_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/kmfilter/stack)
set(library_dir ${CMAKE_INSTALL_LIBDIR}/kmfilter)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/KmFilter)

# The stack's layers, lowest first, and one target that stands for all of them. A build without the stack
# installs the module, the headers and the host.
set(stack_layers)
if(KMFILTER_STACK)
    set(stack_layers km_platform km_os km_ovx km_watch_symbols km_watch_handles km_watch_access
        km_watch_notify km_watch_json km_watch_persist km_watch km_watch_servers)
    add_library(km_stack INTERFACE)
    target_link_libraries(km_stack INTERFACE km_watch_servers)
endif()

target_include_directories(km_headers INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(km_platform PUBLIC $<INSTALL_INTERFACE:${stack_include_dir}>)
target_include_directories(km_host PUBLIC $<INSTALL_INTERFACE:${stack_include_dir}>)

# KmFilter::module, KmFilter::host, KmFilter::stack, and each layer by its name without the prefix, e.g.
# KmFilter::watch_json.
set_target_properties(KmFilterW32 PROPERTIES EXPORT_NAME module)
set(stack_targets)
if(KMFILTER_STACK)
    set(stack_targets km_rapidjson km_stack ${stack_layers})
endif()
foreach(target IN ITEMS km_headers km_host LISTS stack_targets)
    string(REGEX REPLACE "^km_" "" name ${target})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
endforeach()

# One export set for each part that needs something of its own: the host threads, the stack RapidJSON too.
# The module is loaded, never linked, so it lies apart from the libraries.
install(TARGETS KmFilterW32 km_headers EXPORT KmFilterModule LIBRARY DESTINATION ${library_dir})
install(TARGETS km_host EXPORT KmFilterHost ARCHIVE DESTINATION ${library_dir})
set(parts Module Host)
if(KMFILTER_STACK)
    install(TARGETS ${stack_targets} EXPORT KmFilterStack ARCHIVE DESTINATION ${library_dir})
    list(APPEND parts Stack)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kmfilter DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/platform ${PROJECT_SOURCE_DIR}/src/os ${PROJECT_SOURCE_DIR}/src/Ovx
    ${PROJECT_SOURCE_DIR}/host DESTINATION ${stack_include_dir} FILES_MATCHING PATTERN "*.h")
foreach(part IN LISTS parts)
    install(EXPORT KmFilter${part} NAMESPACE KmFilter:: DESTINATION ${package_dir})
endforeach()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KmFilterConfig.cmake.in
    ${PROJECT_BINARY_DIR}/KmFilterConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KmFilterConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KmFilterConfig.cmake ${PROJECT_BINARY_DIR}/KmFilterConfigVersion.cmake
    ${CMAKE_CURRENT_LIST_DIR}/KmFilterFindRapidJson.cmake DESTINATION ${package_dir})

# The pkg-config files name the static libraries highest first, as a linker needs them.
set(stack_libraries)
foreach(target IN LISTS stack_layers)
    list(PREPEND stack_libraries -l${target})
endforeach()
list(JOIN stack_libraries " " stack_libraries)
# The files find the prefix from where they lie, so that the package may be installed anywhere.
file(RELATIVE_PATH prefix_from_pkgconfig /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" prefix_from_pkgconfig ${prefix_from_pkgconfig})
set(pkgconfig_files kmfilter kmfilter-host)
if(KMFILTER_STACK)
    list(APPEND pkgconfig_files kmfilter-stack)
endif()
foreach(name IN LISTS pkgconfig_files)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${name}.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
