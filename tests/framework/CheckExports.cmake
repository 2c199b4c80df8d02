# Fails unless the library LIBRARY exports its five entry points and nothing else. NM reads its symbols.
execute_process(COMMAND ${NM} --dynamic --defined-only --portability ${LIBRARY}
    OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE " [^\n]*" "" names "${table}")
string(REGEX MATCHALL "[^\n]+" exports "${names}")
list(SORT exports)

set(expected DllCanUnloadNow DllGetClassObject DllGetKmCtrl DllRegisterServer DllUnregisterServer)
if(NOT exports STREQUAL expected)
    message(FATAL_ERROR "The library exports: ${exports}\nExpected: ${expected}")
endif()
