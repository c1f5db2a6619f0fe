#pragma once
// A minimal PNG writer for the artwork tests' contact sheets: 8-bit RGB, stored (uncompressed)
// deflate blocks, so it needs no image library.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace artwork_test {

inline uint32_t Crc32(const uint8_t* Data, size_t Length, uint32_t Crc = 0) {
    Crc = ~Crc;
    for (size_t i = 0; i < Length; ++i) {
        Crc ^= Data[i];
        for (int k = 0; k < 8; ++k) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1)));
    }
    return ~Crc;
}

// Rgb holds Width * Height * 3 bytes, rows top to bottom. False when the file cannot be written.
inline bool WritePng(const std::string& Path, int Width, int Height, const std::vector<uint8_t>& Rgb) {
    auto be32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
    };
    std::vector<uint8_t> raw;  // filter byte 0 before each row
    for (int y = 0; y < Height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), Rgb.begin() + size_t(y) * Width * 3, Rgb.begin() + size_t(y + 1) * Width * 3);
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(n)); z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n)); z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
        if (last) break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) { a = (a + c) % 65521; b = (b + a) % 65521; }
    be32(z, (b << 16) | a);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* Type, const std::vector<uint8_t>& Body) {
        be32(file, uint32_t(Body.size()));
        const size_t start = file.size();
        file.insert(file.end(), Type, Type + 4);
        file.insert(file.end(), Body.begin(), Body.end());
        be32(file, Crc32(file.data() + start, file.size() - start));
    };
    std::vector<uint8_t> ihdr;
    be32(ihdr, uint32_t(Width)); be32(ihdr, uint32_t(Height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    std::ofstream out(Path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
}

}  // namespace artwork_test
