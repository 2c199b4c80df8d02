# km_layer(<target> <folder> [<layers below it>...])
# A static library of the sources that lie directly in <folder>.
function(km_layer target folder)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${ARGN})
    target_compile_options(${target} PRIVATE ${KMFILTER_WARNINGS} -ffunction-sections -fdata-sections)
endfunction()
