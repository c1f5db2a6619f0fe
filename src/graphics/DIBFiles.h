#pragma once
// Image files of the bitmap layer: bitmap files (12- and 40-byte headers, bit fields, palettes of up
// to 256 entries, 4- and 8-bit run lengths expanded), PNG through libpng and uncompressed
// true-colour TGA. Readers check every size and offset against the buffer: a malformed file raises
// EInvalidGraphic "DIB is invalid" (or EOutOfResources when the picture is too big to make) and
// leaves the bitmap as it was. Any thread, one bitmap at a time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace graphics {

class TDIB;

void LoadBMP(TDIB& Bitmap, const uint8_t* Data, size_t Size);
std::vector<uint8_t> SaveBMP(const TDIB& Bitmap);
// 8 bits per channel with alpha: 32 bits, premultiplied when the bitmap's PremultiplyOnLoad is set;
// anything else 24 bits without transparency. Resolution from the pixels per metre, at least 96.
void LoadPNG(TDIB& Bitmap, const uint8_t* Data, size_t Size);
// 8-bit RGB (alpha dropped) with the bitmap's resolution in both directions.
std::vector<uint8_t> SavePNG(const TDIB& Bitmap);
// Uncompressed true colour, 24 or 32 bits (32 with alpha premultiplied like PNG).
void LoadTGA(TDIB& Bitmap, const uint8_t* Data, size_t Size);

// By the upper-cased extension: ".BMP", ".PNG", ".TGA"; other names by their contents.
void LoadDIBFile(TDIB& Bitmap, const std::string& FileName);
// ".PNG" as PNG, everything else as a bitmap file.
void SaveDIBFile(const TDIB& Bitmap, const std::string& FileName);
// Reads a whole file; raises EInvalidGraphic when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::string& FileName);

}  // namespace graphics
