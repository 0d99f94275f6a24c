# The fuzz build (MARTEN_FUZZ): Clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer over every target, so that the harnesses see the coverage of the
# code they reach and any fault in it stops the run.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "MARTEN_FUZZ needs Clang (libFuzzer); this is ${CMAKE_CXX_COMPILER_ID}. "
                      "tools/fuzz.sh configures a build with clang++-14.")
endif()
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
check_cxx_source_compiles([[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
]] MARTEN_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT MARTEN_HAVE_LIBFUZZER)
  message(FATAL_ERROR "Clang cannot link with -fsanitize=fuzzer: install libfuzzer-14-dev and "
                      "libclang-rt-14-dev")
endif()
set(marten_fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
add_compile_options(-fsanitize=fuzzer-no-link ${marten_fuzz_sanitizers} -fno-omit-frame-pointer)
add_link_options(${marten_fuzz_sanitizers})
