// Loops written for the vectorizer are compiled once per vector width and the widest the
// processor runs is chosen when the program loads: packagers build for the oldest x86-64.
#pragma once

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// The choosing runs while the program is loaded, before a sanitizer's run-time is set up.
#define MARTEN_VECTOR_CLONES
#elif defined(__x86_64__) && !defined(__clang__) && defined(__GNUC__) && __GNUC__ >= 11
#define MARTEN_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#elif defined(__x86_64__) && defined(__GNUC__)
#define MARTEN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MARTEN_VECTOR_CLONES
#endif
