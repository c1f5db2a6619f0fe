#pragma once
// A small strict JSON reader for lumetra's input files (scenes): objects, arrays, strings with every
// escape, numbers, true, false and null, checked against RFC 8259 with limits on size and nesting.
// A malformed text throws EJsonError whose message names the line and column. Any thread.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumetra {

// "line L, column C: what is wrong"; columns count bytes from 1.
struct EJsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class TJsonKind : uint8_t { Null, Boolean, Number, String, Array, Object };

// One parsed value, plain data owned by whoever holds it. Objects keep their members in text
// order; keys are unique.
struct TJsonValue {
    TJsonKind Kind = TJsonKind::Null;
    bool Boolean = false;
    double Number = 0;                                        // finite
    std::string Text;                                         // a string's UTF-8 contents
    std::vector<TJsonValue> Items;                            // array elements
    std::vector<std::pair<std::string, TJsonValue>> Members;  // object members

    const TJsonValue* Find(std::string_view Key) const;  // nullptr when absent or not an object
    bool IsObject() const { return Kind == TJsonKind::Object; }
};

struct TJsonLimits {
    size_t MaxBytes = size_t(64) << 20;  // whole text
    int32_t MaxDepth = 64;               // nested arrays and objects
};

// Parses a whole text: one value, surrounded by optional white space only.
TJsonValue ParseJson(std::string_view Text, const TJsonLimits& Limits = {});

const char* JsonKindName(TJsonKind Kind);  // "null", "a boolean", "a number", ...
// Text from a parsed file as it may appear in a one-line message: at most 24 bytes and "...",
// control characters shown as '?'.
std::string PrintableText(const std::string& Text);

// Writing: Text as a JSON string (quotes, backslashes and control characters escaped), and a
// float32 with nine significant digits, so it reads back as the same float; a whole number keeps
// a ".0", and a value that is not finite is null.
void AppendJsonString(std::string& Out, std::string_view Text);
void AppendJsonFloat(std::string& Out, float V);

}  // namespace lumetra
