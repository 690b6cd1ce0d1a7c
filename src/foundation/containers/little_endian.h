#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Numbers stored little-endian at any address, aligned or not, read and written without a check:
// the caller has made sure the bytes are there. A field read in turn from bytes whose length is not
// bounded yet goes through a ByteReader (byte_reader.h) instead.
//
// On a little-endian machine each is one unaligned load or store.

template <typename T> inline T LoadLittle(const uint8_t* bytes) {
    static_assert(std::is_arithmetic_v<T>);
    T value;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, bytes, sizeof value);
    } else {
        uint8_t swapped[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            swapped[i] = bytes[sizeof(T) - 1 - i];
        std::memcpy(&value, swapped, sizeof value);
    }
    return value;
}

template <typename T> inline void StoreLittle(uint8_t* bytes, T value) {
    static_assert(std::is_arithmetic_v<T>);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &value, sizeof value);
    } else {
        uint8_t native[sizeof(T)];
        std::memcpy(native, &value, sizeof value);
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = native[sizeof(T) - 1 - i];
    }
}
