# Builds a fuzz target (a project of its own in FUZZ_SOURCE_DIR, with its
# seed inputs in corpus/) with clang and runs it for a short while.
# -D FUZZ_SOURCE_DIR, FUZZ_BINARY_DIR, CLANGXX, SECONDS, TARGET, MAX_LEN
foreach(var FUZZ_SOURCE_DIR FUZZ_BINARY_DIR CLANGXX SECONDS TARGET MAX_LEN)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${FUZZ_SOURCE_DIR} -B ${FUZZ_BINARY_DIR} -G Ninja
            -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "configuring the fuzz target failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${FUZZ_BINARY_DIR} RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "building the fuzz target failed")
endif()
if(NOT EXISTS ${FUZZ_BINARY_DIR}/${TARGET})
    message(STATUS "libFuzzer is not available: fuzzing skipped")
    return()
endif()

# New inputs go to a scratch copy, never into the sources.
set(work_corpus ${FUZZ_BINARY_DIR}/corpus)
file(MAKE_DIRECTORY ${work_corpus})
execute_process(
    COMMAND ${FUZZ_BINARY_DIR}/${TARGET} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
            -max_len=${MAX_LEN} -print_final_stats=1 -artifact_prefix=${FUZZ_BINARY_DIR}/
            ${work_corpus} ${FUZZ_SOURCE_DIR}/corpus
    RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "the fuzz target found a fault; the input is in ${FUZZ_BINARY_DIR}")
endif()
