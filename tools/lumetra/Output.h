#pragma once
// Standard output for the commands that print a lot: numbers formatted straight into one fixed
// buffer (no locale, no printf), written with fwrite so that it keeps its place among other stdio
// output. A failed write is an EUsage (one line on stderr, exit status 2). One per command run, on
// the main thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace lumetra {

inline constexpr size_t MaxIntegerText = 20;  // "-9223372036854775808"
inline constexpr size_t MaxDoubleText = 24;   // "-2.2250738585072014e-308"

// Decimal digits of V at P, returning the end; at most MaxIntegerText bytes.
char* FormatInteger(char* P, int64_t V);
// The shortest decimal text that reads back as exactly V ("0", "0.034829931972789115", "1e-07");
// at most MaxDoubleText bytes. V must be finite.
char* FormatDouble(char* P, double V);

// Throws EUsage when standard output has failed (flushing it first).
void CheckStandardOutput();

class TOutput {
public:
    explicit TOutput(size_t Capacity = size_t(1) << 16);
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;

    // Room for N more bytes (N at most the capacity) at the returned pointer; Commit(end) keeps
    // what was written up to end.
    char* Reserve(size_t N) {
        if (Buffer.size() - Used < N) Flush();
        return Buffer.data() + Used;
    }
    void Commit(const char* End) { Used = size_t(End - Buffer.data()); }
    void Append(std::string_view Text);
    // Hands everything buffered to stdout and flushes it; throws EUsage on a write error.
    void Flush();
    std::function<void()> BeforeWrite;  // called before buffered bytes go out, if set

private:
    std::vector<char> Buffer;
    size_t Used = 0;
};

}  // namespace lumetra
