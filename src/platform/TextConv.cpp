/*
 * Converts text between UTF-16 and UTF-8 by decoding one code point at a time and re-encoding it.
 * Each bad sequence costs one replacement character and the loop then carries on. Neither
 * direction keeps state between calls.
 */
#include "platform/TextConv.h"

#include <cstdint>

namespace platform {

namespace {

// Does no checking: the caller must already have replaced surrogates, and C must not exceed
// 0x10FFFF.
void AppendUtf8(std::string& Out, char32_t C) {
    if (C < 0x80) {
        Out += char(C);
    } else if (C < 0x800) {
        Out += char(0xC0 | (C >> 6));
        Out += char(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        // U+20AC becomes E2 82 AC.
        Out += char(0xE0 | (C >> 12));
        Out += char(0x80 | ((C >> 6) & 0x3F));
        Out += char(0x80 | (C & 0x3F));
    } else {
        Out += char(0xF0 | (C >> 18));
        Out += char(0x80 | ((C >> 12) & 0x3F));
        Out += char(0x80 | ((C >> 6) & 0x3F));
        Out += char(0x80 | (C & 0x3F));
    }
}

constexpr char32_t Replacement = 0xFFFD;

}  // namespace

std::string Utf16ToUtf8(std::u16string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        char32_t c = Text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = Replacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view Text, bool* HadInvalid) {
    std::u16string out;
    out.reserve(Text.size());
    bool invalid = false;
    size_t i = 0;
    while (i < Text.size()) {
        const uint8_t b = uint8_t(Text[i]);
        int extra = 0;
        // least is the smallest code point that needs this length; C0 80 decodes to 0, below 0x80,
        // and so is rejected as overlong.
        char32_t c = 0, least = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, least = 0x10000;
        } else {
            invalid = true;
            out += char16_t(Replacement);
            ++i;
            continue;
        }
        // Ends as the number of bytes used, also when the loop breaks early: E2 82 41 stops at 2,
        // so the 41 is decoded afresh as 'A'.
        size_t j = 1;
        for (; j <= size_t(extra); ++j) {
            if (i + j >= Text.size() || (uint8_t(Text[i + j]) & 0xC0) != 0x80) break;
            c = (c << 6) | (uint8_t(Text[i + j]) & 0x3F);
        }
        if (j <= size_t(extra) || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            invalid = true;
            out += char16_t(Replacement);
            i += j;  // skip the lead byte and the continuation bytes that belonged to it
            continue;
        }
        i += j;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    // Written on clean input too; a U+FFFD properly encoded in Text does not set it.
    if (HadInvalid) *HadInvalid = invalid;
    return out;
}

}  // namespace platform
