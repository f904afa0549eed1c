#pragma once
// Marks memory the program keeps for itself as inaccessible to the address sanitizer (and back),
// so that a stale pointer into it is reported; nothing in a build without the sanitizer.

#if defined(__SANITIZE_ADDRESS__)
#define TAMVIK_HAVE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMVIK_HAVE_ASAN 1
#endif
#endif

#if defined(TAMVIK_HAVE_ASAN)
#include <sanitizer/asan_interface.h>
#define TAMVIK_ASAN_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TAMVIK_ASAN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define TAMVIK_ASAN_POISON(p, n) ((void)(p), (void)(n))
#define TAMVIK_ASAN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif
