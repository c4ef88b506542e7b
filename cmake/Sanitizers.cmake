# QM_SANITIZE compiles the whole tree, JUCE included, under AddressSanitizer with
# UndefinedBehaviorSanitizer ("address") or under ThreadSanitizer ("thread"). scripts/sanitize.sh
# builds the unit tests in such a tree and runs them; the fuzzers share the address one.
set(QM_SANITIZE "" CACHE STRING "Build under sanitizers: address (with undefined) or thread")
set_property(CACHE QM_SANITIZE PROPERTY STRINGS "" address thread)

if(QM_SANITIZE STREQUAL "address")
    set(QM_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(QM_SANITIZE STREQUAL "thread")
    set(QM_SANITIZER_FLAGS -fsanitize=thread)
elseif(NOT QM_SANITIZE STREQUAL "")
    message(FATAL_ERROR "QM_SANITIZE is address, thread or empty, not '${QM_SANITIZE}'")
endif()

if(QM_SANITIZE)
    add_compile_options(${QM_SANITIZER_FLAGS} -fno-omit-frame-pointer -g)
    add_link_options(${QM_SANITIZER_FLAGS})
endif()

# Applies the exceptions made for JUCE's own code (tests/sanitizers/juce-ignorelist.txt says why)
# to a library of JUCE's modules.
function(qm_sanitize_juce_library name)
    if(QM_SANITIZE STREQUAL "address")
        target_compile_options(${name} PRIVATE -fno-sanitize=shift-base,enum
            $<$<CXX_COMPILER_ID:Clang>:-fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/tests/sanitizers/juce-ignorelist.txt>)
    endif()
endfunction()
