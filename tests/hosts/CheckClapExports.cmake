# Fails unless the module's dynamic symbol table defines exactly one symbol: clap_entry.
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX REPLACE "[0-9a-fA-F]+ [A-Za-z] " "" names "${symbols}")
string(STRIP "${names}" names)
string(REPLACE "\n" ";" names "${names}")
if(NOT names STREQUAL "clap_entry")
    message(FATAL_ERROR "NACRE.clap must export only clap_entry, found: ${names}")
endif()
message(STATUS "NACRE.clap exports: ${names}")
