// The in-memory registry and the reader of registry-export text.
//
// Sections: store and folding; value access; text decoding; the import parser.
#include "platform/Registry.h"
#include "platform/TextConv.h"

#include <cstddef>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// ---- store and folding ----------------------------------------------------------------------

// One named value of a key; owned by its key, under the store's lock.
struct TRegValue {
    std::string Name;  // as first written; lookups go through the folded map key
    bool IsString = false;
    int32_t Integer = 0;
    std::string Text;  // UTF-8
};

// A key's values; owned by the store, under its lock.
struct TRegKey {
    std::map<std::string, TRegValue> Values;  // by folded name
};

// The process-wide registry: one key map per hive, keyed by the folded, normalised key path.
// Made on first use; every access from any thread goes through Lock.
struct TRegStore {
    std::mutex Lock;
    std::map<std::string, TRegKey> Keys[2];
};

TRegStore& Store() {
    static TRegStore store;
    return store;
}

std::map<std::string, TRegKey>& HiveKeys(TRegStore& S, THive Hive) {
    return S.Keys[Hive == THive::CurrentUser ? 0 : 1];
}

char FoldChar(char C) { return (C >= 'A' && C <= 'Z') ? char(C - 'A' + 'a') : C; }

std::string Fold(std::string_view S) {
    std::string r(S);
    for (char& c : r) c = FoldChar(c);
    return r;
}

// "\Software\\Ormwell\" and "software\ormwell" are one key: empty components are dropped.
std::string FoldKeyPath(std::string_view Key) {
    std::string r;
    size_t i = 0;
    while (i < Key.size()) {
        size_t j = Key.find('\\', i);
        if (j == std::string_view::npos) j = Key.size();
        if (j > i) {
            if (!r.empty()) r += '\\';
            for (size_t k = i; k < j; ++k) r += FoldChar(Key[k]);
        }
        i = j + 1;
    }
    return r;
}

TRegValue* FindValue(TRegStore& S, THive Hive, std::string_view Key, std::string_view Name) {
    auto& keys = HiveKeys(S, Hive);
    auto k = keys.find(FoldKeyPath(Key));
    if (k == keys.end()) return nullptr;
    auto v = k->second.Values.find(Fold(Name));
    return v == k->second.Values.end() ? nullptr : &v->second;
}

TRegValue& PutValue(TRegStore& S, THive Hive, const std::string& FoldedKey, std::string_view Name) {
    auto& values = HiveKeys(S, Hive)[FoldedKey].Values;
    TRegValue& v = values[Fold(Name)];
    if (v.Name.empty()) v.Name = std::string(Name);
    return v;
}

bool EraseValue(TRegStore& S, THive Hive, const std::string& FoldedKey, std::string_view Name) {
    auto& keys = HiveKeys(S, Hive);
    auto k = keys.find(FoldedKey);
    return k != keys.end() && k->second.Values.erase(Fold(Name)) > 0;
}

// The key and everything below it; "a\b" does not take "a\bc" with it.
void EraseKeyTree(TRegStore& S, THive Hive, const std::string& FoldedKey) {
    auto& keys = HiveKeys(S, Hive);
    const std::string below = FoldedKey + '\\';
    for (auto it = keys.lower_bound(FoldedKey); it != keys.end();) {
        const std::string& k = it->first;
        if (k == FoldedKey || k.compare(0, below.size(), below) == 0) it = keys.erase(it);
        else if (k.compare(0, FoldedKey.size(), FoldedKey) == 0) ++it;  // "a\b!" sorts between "a\b" and "a\b\c"
        else break;
    }
}

}  // namespace

// ---- value access ---------------------------------------------------------------------------

std::optional<int32_t> RegReadInteger(THive Hive, std::string_view Key, std::string_view Name) {
    TRegStore& s = Store();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TRegValue* v = FindValue(s, Hive, Key, Name);
    if (!v || v->IsString) return std::nullopt;
    return v->Integer;
}

std::optional<std::string> RegReadString(THive Hive, std::string_view Key, std::string_view Name) {
    TRegStore& s = Store();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TRegValue* v = FindValue(s, Hive, Key, Name);
    if (!v || !v->IsString) return std::nullopt;
    return v->Text;
}

void RegWriteInteger(THive Hive, std::string_view Key, std::string_view Name, int32_t Value) {
    TRegStore& s = Store();
    std::lock_guard<std::mutex> guard(s.Lock);
    TRegValue& v = PutValue(s, Hive, FoldKeyPath(Key), Name);
    v.IsString = false;
    v.Integer = Value;
    v.Text.clear();
}

void RegWriteString(THive Hive, std::string_view Key, std::string_view Name, std::string_view Value) {
    TRegStore& s = Store();
    std::lock_guard<std::mutex> guard(s.Lock);
    TRegValue& v = PutValue(s, Hive, FoldKeyPath(Key), Name);
    v.IsString = true;
    v.Integer = 0;
    v.Text = std::string(Value);
}

bool RegDeleteValue(THive Hive, std::string_view Key, std::string_view Name) {
    TRegStore& s = Store();
    std::lock_guard<std::mutex> guard(s.Lock);
    return EraseValue(s, Hive, FoldKeyPath(Key), Name);
}

void RegClear() {
    TRegStore& s = Store();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.Keys[0].clear();
    s.Keys[1].clear();
}

// ---- text decoding --------------------------------------------------------------------------

namespace {

// regedit's own exports are UTF-16LE. Unpaired surrogates become U+FFFD; an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view Bytes) {
    std::u16string units(Bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(uint8_t(Bytes[2 * i]) | uint8_t(Bytes[2 * i + 1]) << 8);
    return Utf16ToUtf8(units);
}

// Well-formed UTF-8 without NUL: a NUL would cut the text short wherever it becomes a C string
// (a path handed to the loader, for one).
bool IsCleanUtf8(std::string_view S) {
    size_t i = 0;
    while (i < S.size()) {
        const uint8_t b = uint8_t(S[i]);
        if (b == 0) return false;
        if (b < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t c = 0, least = 0;
        if ((b & 0xE0) == 0xC0) extra = 1, c = b & 0x1F, least = 0x80;
        else if ((b & 0xF0) == 0xE0) extra = 2, c = b & 0x0F, least = 0x800;
        else if ((b & 0xF8) == 0xF0) extra = 3, c = b & 0x07, least = 0x10000;
        else return false;
        if (i + size_t(extra) >= S.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const uint8_t t = uint8_t(S[i + size_t(k)]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += size_t(extra) + 1;
    }
    return true;
}

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

std::string_view TrimBlanks(std::string_view S) {
    while (!S.empty() && (IsBlank(S.front()) || S.front() == '\r')) S.remove_prefix(1);
    while (!S.empty() && (IsBlank(S.back()) || S.back() == '\r')) S.remove_suffix(1);
    return S;
}

bool EqualsFolded(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (FoldChar(A[i]) != FoldChar(B[i])) return false;
    return true;
}

bool StartsFolded(std::string_view S, std::string_view Prefix) {
    return S.size() >= Prefix.size() && EqualsFolded(S.substr(0, Prefix.size()), Prefix);
}

int HexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// ---- the import parser ----------------------------------------------------------------------

// A quoted string at S[Pos] == '"' with the two escapes the format has (\\ and \"). Any other
// escape or a missing closing quote makes the line unreadable. Pos ends after the closing quote.
bool ReadQuoted(std::string_view S, size_t& Pos, std::string& Out) {
    Out.clear();
    size_t i = Pos + 1;
    while (i < S.size()) {
        const char c = S[i];
        if (c == '"') {
            Pos = i + 1;
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= S.size() || (S[i + 1] != '\\' && S[i + 1] != '"')) return false;
            Out += S[i + 1];
            i += 2;
            continue;
        }
        Out += c;
        ++i;
    }
    return false;
}

// "dword:" and then one to eight hex digits; the bits are the value (ffffffff is -1).
std::optional<int32_t> ReadDword(std::string_view Digits) {
    if (Digits.empty() || Digits.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : Digits) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        v = (v << 4) | uint32_t(d);
    }
    return int32_t(v);
}

// The key that value lines go to while an import runs; local to RegImportText.
struct TSection {
    bool Valid = false;  // false before the first section and after one that cannot be read
    THive Hive = THive::CurrentUser;
    std::string Key;  // folded
};

// "HKEY_CURRENT_USER\Software\X" -> hive and folded key; false for other hives or bad text.
bool ReadKeyName(std::string_view Name, THive& Hive, std::string& Key) {
    const size_t slash = Name.find('\\');
    const std::string_view root = Name.substr(0, slash);
    if (EqualsFolded(root, "HKEY_CURRENT_USER") || EqualsFolded(root, "HKCU")) Hive = THive::CurrentUser;
    else if (EqualsFolded(root, "HKEY_LOCAL_MACHINE") || EqualsFolded(root, "HKLM")) Hive = THive::LocalMachine;
    else return false;
    if (!IsCleanUtf8(Name)) return false;
    Key = slash == std::string_view::npos ? std::string() : FoldKeyPath(Name.substr(slash + 1));
    return true;
}

void ReadSectionLine(TRegStore& S, std::string_view Line, TSection& Section) {
    Section = TSection{};
    if (Line.size() < 2 || Line.back() != ']') return;
    std::string_view inner = Line.substr(1, Line.size() - 2);
    const bool remove = !inner.empty() && inner.front() == '-';
    if (remove) inner.remove_prefix(1);
    THive hive = THive::CurrentUser;
    std::string key;
    if (!ReadKeyName(inner, hive, key)) return;
    if (remove) {
        if (!key.empty()) EraseKeyTree(S, hive, key);  // a whole hive is never deleted
        return;
    }
    Section.Valid = true;
    Section.Hive = hive;
    Section.Key = std::move(key);
    HiveKeys(S, hive)[Section.Key];  // an empty section still makes its key
}

// Returns true when the value's data continues on the next lines (a wrapped hex value).
bool ReadValueLine(TRegStore& S, std::string_view Line, const TSection& Section) {
    std::string name;
    size_t pos = 0;
    if (Line[0] == '@') {
        pos = 1;
    } else if (!ReadQuoted(Line, pos, name)) {
        return false;
    }
    while (pos < Line.size() && IsBlank(Line[pos])) ++pos;
    if (pos >= Line.size() || Line[pos] != '=') return false;
    const std::string_view data = TrimBlanks(Line.substr(pos + 1));
    if (StartsFolded(data, "hex")) return data.back() == '\\';  // binary and expandable types: skipped
    if (!Section.Valid || !IsCleanUtf8(name)) return false;
    if (data == "-") {
        EraseValue(S, Section.Hive, Section.Key, name);
    } else if (!data.empty() && data.front() == '"') {
        std::string text;
        size_t end = 0;
        if (!ReadQuoted(data, end, text) || end != data.size() || !IsCleanUtf8(text)) return false;
        TRegValue& v = PutValue(S, Section.Hive, Section.Key, name);
        v.IsString = true;
        v.Integer = 0;
        v.Text = std::move(text);
    } else if (StartsFolded(data, "dword:")) {
        const std::optional<int32_t> n = ReadDword(data.substr(6));
        if (!n) return false;
        TRegValue& v = PutValue(S, Section.Hive, Section.Key, name);
        v.IsString = false;
        v.Integer = *n;
        v.Text.clear();
    }
    return false;
}

}  // namespace

bool RegImportText(std::string_view Text, std::string* Error) {
    std::string decoded;
    if (Text.size() >= 2 && uint8_t(Text[0]) == 0xFF && uint8_t(Text[1]) == 0xFE) {
        decoded = Utf16LeToUtf8(Text.substr(2));
        Text = decoded;
    } else if (Text.size() >= 3 && Text.substr(0, 3) == "\xEF\xBB\xBF") {
        Text.remove_prefix(3);
    }

    std::vector<std::string_view> lines;
    for (size_t i = 0; i <= Text.size();) {
        size_t j = Text.find('\n', i);
        if (j == std::string_view::npos) j = Text.size();
        lines.push_back(TrimBlanks(Text.substr(i, j - i)));
        i = j + 1;
    }

    size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    if (first == lines.size() || !(EqualsFolded(lines[first], "Windows Registry Editor Version 5.00") ||
                                   EqualsFolded(lines[first], "REGEDIT4"))) {
        if (Error) *Error = "not a registry file: the first line is not \"Windows Registry Editor Version 5.00\"";
        return false;
    }

    TRegStore& s = Store();
    std::lock_guard<std::mutex> guard(s.Lock);
    TSection section;
    bool continued = false;  // inside a wrapped value: every line up to one without a trailing '\'
    for (size_t i = first + 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (continued) {
            continued = !line.empty() && line.back() == '\\';
            continue;
        }
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') ReadSectionLine(s, line, section);
        else if (line[0] == '"' || line[0] == '@') continued = ReadValueLine(s, line, section);
    }
    return true;
}

bool RegImportFile(const std::string& Path, std::string* Error) {
    // A registry file of this size is not one; refusing it keeps a stray path from eating memory.
    constexpr std::streamoff MaxFileBytes = 64 << 20;
    std::ifstream in(Path, std::ios::binary);
    if (!in) {
        if (Error) *Error = "cannot open " + Path;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > MaxFileBytes) {
        if (Error) *Error = "cannot read " + Path;
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::string text(size_t(size), '\0');
    if (size > 0 && !in.read(text.data(), size)) {
        if (Error) *Error = "cannot read " + Path;
        return false;
    }
    std::string why;
    if (!RegImportText(text, &why)) {
        if (Error) *Error = Path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace platform
