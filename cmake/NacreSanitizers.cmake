# The sanitizer build: AddressSanitizer and UndefinedBehaviorSanitizer (with float-to-integer overflow,
# which GCC leaves out of "undefined") over everything, JUCE included, in a build tree of its own.
# With Clang it also builds the libFuzzer targets: everything is compiled with libFuzzer's coverage
# instrumentation, so the same objects serve the unit tests, the test hosts and the fuzz targets and
# JUCE is compiled once for all of them.
set(NACRE_SANITIZER_CHECKS -fsanitize=address,undefined,float-cast-overflow)
add_compile_options(${NACRE_SANITIZER_CHECKS} -fno-sanitize-recover=undefined,float-cast-overflow
    -fno-omit-frame-pointer)
add_link_options(${NACRE_SANITIZER_CHECKS})

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(NACRE_FUZZ ON)
    add_compile_options(-fsanitize=fuzzer-no-link -gline-tables-only)
    # The modules are shared objects linked with --no-undefined: they and the programs that load them
    # share one dynamic sanitizer runtime.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
        OUTPUT_VARIABLE NACRE_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(NACRE_ASAN_RUNTIME_DIR ${NACRE_ASAN_RUNTIME} DIRECTORY)
    add_link_options(-shared-libasan -Wl,-rpath,${NACRE_ASAN_RUNTIME_DIR})
else()
    set(NACRE_FUZZ OFF)
    add_compile_options(-g1)
endif()
