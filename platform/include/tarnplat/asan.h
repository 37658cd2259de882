// Whether this translation unit is built with the address sanitizer: g++
// says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TARN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARN_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TARN_ADDRESS_SANITIZER
#define TARN_ADDRESS_SANITIZER 0
#endif
