#include "Output.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "Args.h"

namespace lumetra {

namespace {

// "00" "01" ... "99": two digits per division by 100 halves the divisions of a digit loop.
struct TDigitPairs {
    char Text[200];
    constexpr TDigitPairs() : Text() {
        for (int i = 0; i < 100; ++i) {
            Text[2 * i] = char('0' + i / 10);
            Text[2 * i + 1] = char('0' + i % 10);
        }
    }
};
constexpr TDigitPairs DigitPairs;

[[noreturn]] void FailStandardOutput(int Error) {
    throw EUsage(std::string("cannot write to standard output: ") + (Error ? std::strerror(Error) : "write error"));
}

}  // namespace

char* FormatInteger(char* P, int64_t V) {
    uint64_t u = uint64_t(V);
    if (V < 0) {
        *P++ = '-';
        u = 0 - u;  // the magnitude, also of INT64_MIN
    }
    if (u < 10) {  // the commonest case by far: a silent band, a zero marker
        *P = char('0' + u);
        return P + 1;
    }
    // Digits from the last one back, two at a time, into a field whose width is known first, so
    // that every copy has a constant size.
    unsigned width = 2;
    for (uint64_t limit = 100; width < 20 && u >= limit; limit *= 10) ++width;
    char* const end = P + width;
    char* d = end;
    while (u >= 100) {
        const unsigned pair = unsigned(u % 100);
        u /= 100;
        d -= 2;
        std::memcpy(d, DigitPairs.Text + 2 * pair, 2);
    }
    if (u >= 10) {
        d -= 2;
        std::memcpy(d, DigitPairs.Text + 2 * u, 2);
    } else {
        *--d = char('0' + u);
    }
    return end;
}

char* FormatDouble(char* P, double V) {
    // to_chars without a precision is the shortest exact round trip, independent of the locale.
    return std::to_chars(P, P + MaxDoubleText, V).ptr;
}

void CheckStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) FailStandardOutput(errno);
}

TOutput::TOutput(size_t Capacity) : Buffer(Capacity) {}

void TOutput::Append(std::string_view Text) {
    while (!Text.empty()) {
        const size_t n = std::min(Text.size(), Buffer.size());
        char* p = Reserve(n);
        std::memcpy(p, Text.data(), n);
        Commit(p + n);
        Text.remove_prefix(n);
    }
}

void TOutput::Flush() {
    if (Used && BeforeWrite) BeforeWrite();
    errno = 0;
    if (Used && std::fwrite(Buffer.data(), 1, Used, stdout) != Used) FailStandardOutput(errno);
    Used = 0;
    CheckStandardOutput();
}

}  // namespace lumetra
