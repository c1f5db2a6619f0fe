/*
 * Turns JSON text into a tree of TJsonValue and writes strings and floats back out as JSON.
 * ParseJson checks the size, then a TJsonReader walks the text once with a single cursor, At,
 * which its methods share. ReadValue chooses a reader by the first character, and arrays and
 * objects call it again for their contents. Each reader starts on the first character of its value
 * and leaves At just past the last one. The first error throws EJsonError, so no partial tree is
 * returned.
 */
#include "Json.h"

#include <cstdio>

#include <charconv>
#include <cmath>
#include <system_error>
#include <unordered_set>

namespace lumetra {

namespace {

// Recursive descent over the text; Depth counts the open arrays and objects, so the recursion is
// bounded by the limits. On the stack of ParseJson; the text outlives it.
class TJsonReader {
public:
    TJsonReader(std::string_view Text, const TJsonLimits& Limits) : Text(Text), Limits(Limits) {}

    // White space around the value is skipped here, and anything else left over is an error: "1 2"
    // fails at the 2.
    TJsonValue ReadDocument() {
        SkipSpace();
        TJsonValue v = ReadValue(0);
        SkipSpace();
        if (At < Text.size()) Fail("unexpected text after the value");
        return v;
    }

private:
    std::string_view Text;
    TJsonLimits Limits;
    // Byte offset of the next unread character. Each step forward follows a check of what is
    // there, so At does not pass Text.size() and Text.size() - At cannot wrap.
    size_t At = 0;

    [[noreturn]] void Fail(const std::string& What) const { FailAt(At, What); }
    [[noreturn]] void FailAt(size_t Pos, const std::string& What) const {
        size_t line = 1, lineStart = 0;
        for (size_t i = 0; i < Pos && i < Text.size(); ++i)
            if (Text[i] == '\n') ++line, lineStart = i + 1;
        throw EJsonError("line " + std::to_string(line) + ", column " + std::to_string(Pos - lineStart + 1) + ": " +
                         What);
    }

    bool AtEnd() const { return At >= Text.size(); }
    // Must not be called at the end of the text; callers test AtEnd first.
    char Peek() const { return Text[At]; }

    void SkipSpace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++At;
    }

    // Depth is the number of arrays and objects already open around this value. Leading white
    // space must be skipped by the caller, as it would fail here as "expected a value".
    TJsonValue ReadValue(int32_t Depth) {
        if (AtEnd()) Fail("unexpected end of text, expected a value");
        switch (Peek()) {
        case '{': return ReadObject(Depth + 1);
        case '[': return ReadArray(Depth + 1);
        case '"': {
            TJsonValue v;
            v.Kind = TJsonKind::String;
            v.Text = ReadString();
            return v;
        }
        case 't': return ReadLiteral("true", TJsonKind::Boolean, true);
        case 'f': return ReadLiteral("false", TJsonKind::Boolean, false);
        case 'n': return ReadLiteral("null", TJsonKind::Null, false);
        default:
            if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) return ReadNumber();
            Fail("expected a value");
        }
    }

    // substr shortens itself near the end of the text, so a cut-off "tru" simply compares unequal.
    // What follows the word is left to the caller: in "truex" the x is rejected there.
    TJsonValue ReadLiteral(std::string_view Word, TJsonKind Kind, bool Value) {
        if (Text.substr(At, Word.size()) != Word) Fail("expected a value");
        At += Word.size();
        TJsonValue v;
        v.Kind = Kind;
        v.Boolean = Value;
        return v;
    }

    // The outermost array or object has depth 1, so a limit of 64 accepts 64 levels and rejects
    // the 65th. It runs before the bracket is consumed, so the error points at that bracket.
    void CheckDepth(int32_t Depth) const {
        if (Depth > Limits.MaxDepth) Fail("nesting deeper than " + std::to_string(Limits.MaxDepth) + " levels");
    }

    TJsonValue ReadObject(int32_t Depth) {
        CheckDepth(Depth);
        TJsonValue v;
        v.Kind = TJsonKind::Object;
        std::unordered_set<std::string> keys;  // a hash, so that huge objects stay linear
        ++At;                                  // '{'
        SkipSpace();
        if (!AtEnd() && Peek() == '}') {
            ++At;
            return v;
        }
        while (true) {
            SkipSpace();
            if (AtEnd()) Fail("unexpected end of text, expected a key");
            if (Peek() != '"') Fail("expected a key (a string)");
            // Kept so that a duplicate is reported where its key starts, not after it.
            const size_t keyAt = At;
            std::string key = ReadString();
            if (!keys.insert(key).second) FailAt(keyAt, "duplicate key \"" + PrintableText(key) + "\"");
            SkipSpace();
            if (AtEnd()) Fail("unexpected end of text, expected ':'");
            if (Peek() != ':') Fail("expected ':' after a key");
            ++At;
            SkipSpace();
            TJsonValue item = ReadValue(Depth);
            v.Members.emplace_back(std::move(key), std::move(item));
            SkipSpace();
            if (AtEnd()) Fail("unexpected end of text, expected ',' or '}'");
            if (Peek() == '}') {
                ++At;
                return v;
            }
            if (Peek() != ',') Fail("expected ',' or '}'");
            // After a comma the loop demands another key, so a trailing comma before '}' is an
            // error.
            ++At;
        }
    }

    TJsonValue ReadArray(int32_t Depth) {
        CheckDepth(Depth);
        TJsonValue v;
        v.Kind = TJsonKind::Array;
        ++At;  // '['
        SkipSpace();
        if (!AtEnd() && Peek() == ']') {
            ++At;
            return v;
        }
        while (true) {
            SkipSpace();
            // Reached for the first element and after each comma, so "[1,]" fails here with
            // "expected a value".
            v.Items.push_back(ReadValue(Depth));
            SkipSpace();
            if (AtEnd()) Fail("unexpected end of text, expected ',' or ']'");
            if (Peek() == ']') {
                ++At;
                return v;
            }
            if (Peek() != ',') Fail("expected ',' or ']'");
            ++At;
        }
    }

    unsigned Hex4() {
        if (Text.size() - At < 4) Fail("unexpected end of text in a \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = Text[At + i];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
            else FailAt(At + i, "expected four hex digits after \\u");
        }
        At += 4;
        return v;
    }

    // Splits the code into groups of six bits behind a lead byte that tells the length. 0xE9 needs
    // two bytes: 0xC0 | 3 and 0x80 | 0x29, that is C3 A9. ReadString has already joined or refused
    // surrogates, so none arrive here.
    static void AppendUtf8(std::string& Out, unsigned Code) {
        if (Code < 0x80) {
            Out += char(Code);
        } else if (Code < 0x800) {
            Out += char(0xC0 | (Code >> 6)), Out += char(0x80 | (Code & 0x3F));
        } else if (Code < 0x10000) {
            Out += char(0xE0 | (Code >> 12)), Out += char(0x80 | ((Code >> 6) & 0x3F)),
                Out += char(0x80 | (Code & 0x3F));
        } else {
            Out += char(0xF0 | (Code >> 18)), Out += char(0x80 | ((Code >> 12) & 0x3F));
            Out += char(0x80 | ((Code >> 6) & 0x3F)), Out += char(0x80 | (Code & 0x3F));
        }
    }

    // Length of the well-formed UTF-8 sequence at At (no overlongs, surrogates or codes above
    // U+10FFFF), 0 when it is not one.
    size_t Utf8Length() const {
        // Past the end this yields 0, which is not a continuation byte, so a sequence cut off by
        // the end of the text is refused without a separate length check.
        const auto b = [&](size_t i) { return At + i < Text.size() ? uint8_t(Text[At + i]) : uint8_t(0); };
        const uint8_t c = b(0);
        const auto cont = [&](size_t i) { return (b(i) & 0xC0) == 0x80; };
        // Lead bytes C0 and C1 could only start overlong forms of ASCII, so the range begins at
        // C2.
        if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
        if (c >= 0xE0 && c <= 0xEF) {
            const uint8_t c1 = b(1);
            // After E0 a second byte below A0 would be overlong; after ED one above 9F would
            // encode a surrogate.
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) return 0;
            return cont(1) && cont(2) ? 3 : 0;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            const uint8_t c1 = b(1);
            // After F0 a second byte below 90 would be overlong; after F4 one above 8F would
            // exceed U+10FFFF.
            if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) return 0;
            return cont(1) && cont(2) && cont(3) ? 4 : 0;
        }
        return 0;
    }

    // Starts on the opening quote and returns the decoded contents with At past the closing one.
    // An unterminated string is reported at its opening quote, a bad escape at its backslash.
    std::string ReadString() {
        const size_t start = At;
        ++At;  // '"'
        std::string out;
        while (true) {
            if (AtEnd()) FailAt(start, "unterminated string");
            // Unsigned, because a plain char may be negative for bytes from 0x80 and would then
            // pass the test for control characters.
            const uint8_t c = uint8_t(Peek());
            if (c == '"') {
                ++At;
                return out;
            }
            if (c < 0x20) Fail("control character in a string");
            if (c >= 0x80) {
                const size_t n = Utf8Length();
                if (!n) Fail("invalid UTF-8 in a string");
                out.append(Text.substr(At, n));
                At += n;
                continue;
            }
            if (c != '\\') {
                out += char(c);
                ++At;
                continue;
            }
            const size_t escapeAt = At;
            ++At;
            if (AtEnd()) FailAt(start, "unterminated string");
            const char e = Peek();
            ++At;
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = Hex4();
                if (code >= 0xDC00 && code <= 0xDFFF) FailAt(escapeAt, "unpaired surrogate in a \\u escape");
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (Text.substr(At, 2) != "\\u") FailAt(escapeAt, "unpaired surrogate in a \\u escape");
                    At += 2;
                    const unsigned low = Hex4();
                    if (low < 0xDC00 || low > 0xDFFF) FailAt(escapeAt, "unpaired surrogate in a \\u escape");
                    // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) +
                    // 0x200, which is 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, code);
                break;
            }
            default: FailAt(escapeAt, "invalid escape in a string");
            }
        }
    }

    // Checks the JSON grammar by hand first, since from_chars alone would accept forms such as
    // "01" or "1.". Only the checked span is then converted, and that conversion ignores the
    // locale.
    TJsonValue ReadNumber() {
        const size_t start = At;
        // Returns how many digits were passed, so a zero shows that a required digit is missing,
        // as in "1." or "1e+".
        auto digits = [&] {
            const size_t from = At;
            while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++At;
            return At - from;
        };
        if (Peek() == '-') ++At;
        if (AtEnd() || Peek() < '0' || Peek() > '9') FailAt(start, "invalid number");
        if (Peek() == '0') {
            ++At;
            if (!AtEnd() && Peek() >= '0' && Peek() <= '9') FailAt(start, "invalid number (leading zero)");
        } else {
            digits();
        }
        if (!AtEnd() && Peek() == '.') {
            ++At;
            if (!digits()) FailAt(start, "invalid number");
        }
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            ++At;
            if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++At;
            if (!digits()) FailAt(start, "invalid number");
        }
        TJsonValue v;
        v.Kind = TJsonKind::Number;
        const char* first = Text.data() + start;
        const char* last = Text.data() + At;
        const auto [end, ec] = std::from_chars(first, last, v.Number);
        // Underflow to zero is harmless; overflow has no finite value to give.
        if (ec == std::errc::result_out_of_range) {
            const std::string_view literal(first, size_t(last - first));
            const size_t e = literal.find_first_of("eE");
            // from_chars reports both directions with the same code, so the exponent's sign tells
            // them apart: "1e-999" becomes 0 and "1e999" is an error. The grammar check guarantees
            // a character after the e, so e + 1 is in range.
            if (e == std::string_view::npos || literal[e + 1] != '-') FailAt(start, "number out of range");
            // Set explicitly because from_chars leaves its output untouched when the result is out
            // of range.
            v.Number = 0;
            return v;
        }
        if (ec != std::errc() || end != last || !std::isfinite(v.Number)) FailAt(start, "invalid number");
        return v;
    }
};

}  // namespace

// Searches the members in text order, so the cost grows with their number. The pointer leads into
// this value and is valid only while Members stays unchanged.
const TJsonValue* TJsonValue::Find(std::string_view Key) const {
    if (Kind != TJsonKind::Object) return nullptr;
    for (const auto& m : Members)
        if (m.first == Key) return &m.second;
    return nullptr;
}

// The size is checked before any character is read. The result holds its own copies of all
// strings, so Text need only live until the call returns.
TJsonValue ParseJson(std::string_view Text, const TJsonLimits& Limits) {
    if (Text.size() > Limits.MaxBytes)
        throw EJsonError("text larger than " + std::to_string(Limits.MaxBytes) + " bytes");
    return TJsonReader(Text, Limits).ReadDocument();
}

std::string PrintableText(const std::string& Text) {
    // The cut comes before the replacement, so only the bytes that will be shown are looked at.
    std::string out = Text.size() > 24 ? Text.substr(0, 24) + "..." : Text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

const char* JsonKindName(TJsonKind Kind) {
    switch (Kind) {
    case TJsonKind::Null: return "null";
    case TJsonKind::Boolean: return "a boolean";
    case TJsonKind::Number: return "a number";
    case TJsonKind::String: return "a string";
    case TJsonKind::Array: return "an array";
    case TJsonKind::Object: return "an object";
    }
    // Reached only by a Kind outside the enumerators above.
    return "a value";
}

// Appends to Out without clearing it, so a caller can build a line piece by piece. Bytes from 0x80
// are copied unchanged, which keeps UTF-8 text as it is but also means that it is not checked
// here.
void AppendJsonString(std::string& Out, std::string_view Text) {
    Out += '"';
    for (const char ch : Text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': Out += "\\\""; break;
        case '\\': Out += "\\\\"; break;
        case '\n': Out += "\\n"; break;
        case '\r': Out += "\\r"; break;
        case '\t': Out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                Out += buf;
            } else {
                Out += ch;
            }
        }
    }
    Out += '"';
}

void AppendJsonFloat(std::string& Out, float V) {
    // JSON has no notation for infinities or NaN.
    if (!std::isfinite(V)) {
        Out += "null";
        return;
    }
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, V, std::chars_format::general, 9);
    const std::string_view text(buf, ec == std::errc() ? size_t(end - buf) : 0);
    Out += text;
    // 2 comes out as "2" and gets ".0"; 0.5 already has a point. A number with an exponent is left
    // alone, since ".0" after the exponent would not be valid JSON.
    if (text.find_first_of(".e") == std::string_view::npos) Out += ".0";
}

}  // namespace lumetra
