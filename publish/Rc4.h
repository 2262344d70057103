#pragma once
// RC4 as published: standard key scheduling, no key-stream bytes dropped.
// Shared by the pipeline (decrypting the template's class file) and the
// template build (encrypting it), so both always agree.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rc4 {

inline void apply(std::string_view key, std::uint8_t *data, std::size_t size)
{
    std::uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<std::uint8_t>(i);
    if (!key.empty()) {
        std::uint8_t j = 0;
        for (int i = 0; i < 256; ++i) {
            j = static_cast<std::uint8_t>(j + s[i] + static_cast<std::uint8_t>(key[i % key.size()]));
            std::uint8_t t = s[i]; s[i] = s[j]; s[j] = t;
        }
    }
    std::uint8_t i = 0, j = 0;
    for (std::size_t n = 0; n < size; ++n) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + s[i]);
        std::uint8_t t = s[i]; s[i] = s[j]; s[j] = t;
        data[n] ^= s[static_cast<std::uint8_t>(s[i] + s[j])];
    }
}

} // namespace rc4
