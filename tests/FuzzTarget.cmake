# Included by the fuzz projects (tests/*/fuzz/): vantolo_fuzz_target(name
# SOURCES ...) adds a libFuzzer target with AddressSanitizer, or, when the
# compiler has no libFuzzer, warns and adds nothing (RunFuzz.cmake then
# reports the fuzzing as skipped).
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer,address")
set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=fuzzer,address")
check_cxx_source_compiles("
    #include <cstddef>
    #include <cstdint>
    extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }"
    VANTOLO_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(NOT VANTOLO_HAVE_LIBFUZZER)
    message(WARNING "libFuzzer is not available with ${CMAKE_CXX_COMPILER}")
endif()

function(vantolo_fuzz_target name)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    if(NOT VANTOLO_HAVE_LIBFUZZER)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${VANTOLO_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address -fno-omit-frame-pointer -g -O1)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
    target_link_libraries(${name} PRIVATE Qt6::Core)
endfunction()
