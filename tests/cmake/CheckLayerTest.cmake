# Fails unless the check CHECK, with the layer km_os's CONFIG, refuses the includes of IncludesOfOs.h that km_os
# may not make, each at its line, and no other.
execute_process(COMMAND ${CMAKE_COMMAND} -DCONFIG=${CONFIG} -DFILES=${CMAKE_CURRENT_LIST_DIR}/IncludesOfOs.h
    -P ${CHECK} RESULT_VARIABLE result ERROR_VARIABLE output)
string(REGEX MATCHALL "[^\n]*: error: [^\n]*" refused "${output}")

set(file "tests/cmake/IncludesOfOs.h")
set(expected
    "${file}:14: error: the include of \"Ovx/watch/symbols/IndexGroups.h\" reaches km_watch_symbols, which km_os does not link"
    "${file}:15: error: the include of \"framework/exports/Exports.cpp\" reaches a header that lies in no layer"
    "${file}:17: error: the include of <unistd.h> is a header of the system or of a library that km_os does not link")
if(result EQUAL 0 OR NOT refused STREQUAL expected)
    list(JOIN refused "\n" refused)
    message(FATAL_ERROR "The check ended with ${result}, and refused:\n${refused}")
endif()
