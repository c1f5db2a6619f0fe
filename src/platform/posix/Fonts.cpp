// Installed fonts on Linux, from fontconfig: every font file it knows and the metric-compatible
// replacements it configures for well-known face names.
#include "platform/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string_view>

namespace platform {

namespace {

struct TConfigDeleter {
    void operator()(FcConfig* C) const { FcConfigDestroy(C); }
};
struct TPatternDeleter {
    void operator()(FcPattern* P) const { FcPatternDestroy(P); }
};
struct TFontSetDeleter {
    void operator()(FcFontSet* S) const { FcFontSetDestroy(S); }
};
using TConfigPtr = std::unique_ptr<FcConfig, TConfigDeleter>;
using TPatternPtr = std::unique_ptr<FcPattern, TPatternDeleter>;
using TFontSetPtr = std::unique_ptr<FcFontSet, TFontSetDeleter>;

// A configuration of our own, so nothing stays behind in fontconfig's process-wide one. Reading
// it takes milliseconds; a TFontConfigScope on the thread lends its reading to every call.
thread_local FcConfig* ScopedConfig = nullptr;

struct TConfigUse {
    TConfigPtr Owned;  // null when a scope lends its configuration
    FcConfig* Config = nullptr;
};
TConfigUse LoadConfig() {
    if (ScopedConfig) return {nullptr, ScopedConfig};
    TConfigUse use{TConfigPtr(FcInitLoadConfigAndFonts()), nullptr};
    use.Config = use.Owned.get();
    return use;
}

std::string LowerExtension(std::string_view Path) {
    const size_t dot = Path.rfind('.'), slash = Path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(Path.substr(dot));
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The marker the installed-fonts key puts after a file's faces; none for formats it does not list
// as scalable outlines.
std::string_view MarkerFor(std::string_view Path) {
    const std::string ext = LowerExtension(Path);
    if (ext == ".ttf" || ext == ".ttc") return " (TrueType)";
    if (ext == ".otf") return " (OpenType)";
    return {};
}

bool EqualNoCase(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string StringOf(FcPattern* P, const char* Object, int Id = 0) {
    FcChar8* s = nullptr;
    return FcPatternGetString(P, Object, Id, &s) == FcResultMatch && s ? std::string(reinterpret_cast<char*>(s))
                                                                       : std::string();
}

// The face's full name in English where the font says which name is English, else its first.
std::string FullNameOf(FcPattern* P) {
    std::string first;
    for (int i = 0;; ++i) {
        std::string name = StringOf(P, FC_FULLNAME, i);
        if (name.empty()) break;
        if (i == 0) first = name;
        if (StringOf(P, FC_FULLNAMELANG, i) == "en") return name;
    }
    if (!first.empty()) return first;
    std::string family = StringOf(P, FC_FAMILY), style = StringOf(P, FC_STYLE);
    if (!style.empty() && !EqualNoCase(style, "Regular") && !EqualNoCase(style, "Book")) family += " " + style;
    return family;
}

TFontSetPtr ListFonts(FcConfig* Config) {
    TPatternPtr all(FcPatternCreate());
    std::unique_ptr<FcObjectSet, void (*)(FcObjectSet*)> objects(
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_FULLNAMELANG, nullptr),
        FcObjectSetDestroy);
    if (!all || !objects) return nullptr;
    return TFontSetPtr(FcFontList(Config, all.get(), objects.get()));
}

// Well-known faces that the system's fonts may stand in for, each only when the configuration
// binds a replacement strongly (a metric-compatible face), never through a generic fallback.
constexpr const char* WellKnownFaces[] = {
    "Arial",    "Arial Narrow", "Times New Roman", "Courier New", "Cambria",        "Calibri",       "Georgia",
    "Segoe UI", "Tahoma",       "Verdana",         "Consolas",    "Lucida Console", "MS Sans Serif", "Symbol",
};

struct TStyle {
    const char* Suffix;
    int Weight, Slant;
};
constexpr TStyle Styles[] = {
    {"", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
    {" Bold", FC_WEIGHT_BOLD, FC_SLANT_ROMAN},
    {" Italic", FC_WEIGHT_REGULAR, FC_SLANT_ITALIC},
    {" Bold Italic", FC_WEIGHT_BOLD, FC_SLANT_ITALIC},
};

// Families the configuration binds strongly to Face (its metric aliases), Face itself excluded.
std::set<std::string> StrongAliasesOf(FcConfig* Config, const char* Face) {
    std::set<std::string> out;
    TPatternPtr p(FcPatternCreate());
    if (!p) return out;
    FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(Face));
    if (!FcConfigSubstitute(Config, p.get(), FcMatchPattern)) return out;
    for (int i = 0;; ++i) {
        FcValue v;
        FcValueBinding binding = FcValueBindingWeak;
        if (FcPatternGetWithBinding(p.get(), FC_FAMILY, i, &v, &binding) != FcResultMatch) break;
        if (v.type != FcTypeString || binding == FcValueBindingWeak) continue;
        const std::string family(reinterpret_cast<const char*>(v.u.s));
        if (!EqualNoCase(family, Face)) out.insert(family);
    }
    return out;
}

void AppendReplacements(FcConfig* Config, std::vector<TInstalledFontEntry>& Out) {
    for (const char* face : WellKnownFaces) {
        const std::set<std::string> aliases = StrongAliasesOf(Config, face);
        if (aliases.empty()) continue;
        for (const TStyle& style : Styles) {
            TPatternPtr p(FcPatternCreate());
            if (!p) return;
            FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
            FcPatternAddInteger(p.get(), FC_WEIGHT, style.Weight);
            FcPatternAddInteger(p.get(), FC_SLANT, style.Slant);
            if (!FcConfigSubstitute(Config, p.get(), FcMatchPattern)) continue;
            FcDefaultSubstitute(p.get());
            FcResult result = FcResultNoMatch;
            TPatternPtr match(FcFontMatch(Config, p.get(), &result));
            if (!match || result != FcResultMatch) continue;
            bool real = false, replaced = false;
            for (int i = 0;; ++i) {
                const std::string family = StringOf(match.get(), FC_FAMILY, i);
                if (family.empty()) break;
                if (EqualNoCase(family, face)) real = true;
                if (aliases.count(family)) replaced = true;
            }
            if (real || !replaced) continue;  // a real face is listed already; a fallback is no stand-in
            int weight = 0, slant = 0;
            FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(match.get(), FC_SLANT, 0, &slant);
            // A style the replacement lacks would be synthesised; the key lists only real files.
            if ((style.Weight >= FC_WEIGHT_BOLD) != (weight >= FC_WEIGHT_DEMIBOLD)) continue;
            if ((style.Slant != FC_SLANT_ROMAN) != (slant != FC_SLANT_ROMAN)) continue;
            const std::string file = StringOf(match.get(), FC_FILE);
            const std::string_view marker = MarkerFor(file);
            if (file.empty() || marker.empty()) continue;
            Out.push_back({std::string(face) + style.Suffix + std::string(marker), file});
        }
    }
}

// Fixed pitch is spacing mono or char cell; a symbol face has a symbol encoding, or its family is
// "Symbol" or one that the configuration binds to it (a metric stand-in).
bool IsKind(FcPattern* P, TFontKind Kind, const std::set<std::string>& SymbolFamilies) {
    int spacing = FC_PROPORTIONAL;
    const bool fixed = FcPatternGetInteger(P, FC_SPACING, 0, &spacing) == FcResultMatch &&
                       (spacing == FC_MONO || spacing == FC_CHARCELL);
    FcBool symbolic = FcFalse;
    bool symbol = FcPatternGetBool(P, FC_SYMBOL, 0, &symbolic) == FcResultMatch && symbolic;
    for (int i = 0; !symbol; ++i) {
        const std::string family = StringOf(P, FC_FAMILY, i);
        if (family.empty()) break;
        symbol = EqualNoCase(family, "Symbol") || SymbolFamilies.count(family) > 0;
    }
    switch (Kind) {
    case TFontKind::Monospaced: return fixed && !symbol;
    case TFontKind::Symbol: return symbol;
    default: return !fixed && !symbol;
    }
}

// Face 0 of a scalable file of a listed format, by absolute path; empty otherwise.
std::string UsableFile(FcPattern* P) {
    const std::string file = StringOf(P, FC_FILE);
    int index = 0;
    FcPatternGetInteger(P, FC_INDEX, 0, &index);
    FcBool scalable = FcTrue;
    FcPatternGetBool(P, FC_SCALABLE, 0, &scalable);
    if (file.empty() || file[0] != '/' || index != 0 || !scalable || MarkerFor(file).empty()) return {};
    return file;
}

// The generic family the configuration ranks the faces of a kind under.
const char* GenericFamily(TFontKind Kind) {
    switch (Kind) {
    case TFontKind::Monospaced: return "monospace";
    case TFontKind::Symbol: return "Symbol";
    default: return "sans-serif";
    }
}

// The face asked for first, then the kind's generic family: the configuration's own replacements
// for a well-known face rank before the generic ones.
std::string MatchByKind(FcConfig* Config, const TFontKindRequest& Request,
                        const std::set<std::string>& SymbolFamilies) {
    TPatternPtr p(FcPatternCreate());
    if (!p) return {};
    if (!Request.Face.empty())
        FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(Request.Face.c_str()));
    FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(GenericFamily(Request.Kind)));
    FcPatternAddInteger(p.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p.get(), FC_SLANT, FC_SLANT_ROMAN);
    if (Request.Kind == TFontKind::Monospaced) FcPatternAddInteger(p.get(), FC_SPACING, FC_MONO);
    if (!FcConfigSubstitute(Config, p.get(), FcMatchPattern)) return {};
    FcDefaultSubstitute(p.get());
    FcResult result = FcResultNoMatch;
    // Every installed face in the configuration's order of preference; the first of the kind wins.
    TFontSetPtr sorted(FcFontSort(Config, p.get(), FcFalse, nullptr, &result));
    if (!sorted) return {};
    for (int i = 0; i < sorted->nfont; ++i) {
        if (!IsKind(sorted->fonts[i], Request.Kind, SymbolFamilies)) continue;
        const std::string file = UsableFile(sorted->fonts[i]);
        if (!file.empty()) return file;
    }
    return {};
}

}  // namespace

TFontConfigScope::TFontConfigScope() {
    if (ScopedConfig) return;
    ScopedConfig = FcInitLoadConfigAndFonts();
    Config = ScopedConfig;
}

TFontConfigScope::~TFontConfigScope() {
    if (!Config) return;
    ScopedConfig = nullptr;
    FcConfigDestroy(static_cast<FcConfig*>(Config));
}

std::vector<TInstalledFontEntry> InstalledFontEntries() {
    std::vector<TInstalledFontEntry> out;
    const TConfigUse config = LoadConfig();
    if (!config.Config) return out;
    TFontSetPtr fonts = ListFonts(config.Config);
    if (!fonts) return out;
    // Faces per file, in face order; named instances of a variable font are the file's own face.
    std::map<std::string, std::map<int, std::string>> files;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* p = fonts->fonts[i];
        const std::string file = StringOf(p, FC_FILE);
        if (file.empty() || file[0] != '/') continue;
        int index = 0;
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        if (index >> 16) continue;
        const std::string name = FullNameOf(p);
        if (!name.empty()) files[file].emplace(index, name);
    }
    for (const auto& [file, faces] : files) {
        std::string name;
        for (const auto& [index, face] : faces) {
            if (!name.empty()) name += " & ";
            name += face;
        }
        name += MarkerFor(file);
        out.push_back({name, file});
    }
    AppendReplacements(config.Config, out);
    return out;
}

std::vector<std::string> MatchFontsByKind(const std::vector<TFontKindRequest>& Requests) {
    std::vector<std::string> out(Requests.size());
    if (Requests.empty()) return out;
    const TConfigUse config = LoadConfig();
    if (!config.Config) return out;
    const std::set<std::string> symbolFamilies = StrongAliasesOf(config.Config, "Symbol");
    for (size_t i = 0; i < Requests.size(); ++i) out[i] = MatchByKind(config.Config, Requests[i], symbolFamilies);
    return out;
}

std::vector<std::string> SystemFontFolders() {
    std::set<std::string> folders;
    const TConfigUse config = LoadConfig();
    if (!config.Config) return {};
    TFontSetPtr fonts = ListFonts(config.Config);
    if (!fonts) return {};
    for (int i = 0; i < fonts->nfont; ++i) {
        const std::string file = StringOf(fonts->fonts[i], FC_FILE);
        const size_t slash = file.rfind('/');
        if (!file.empty() && file[0] == '/' && slash != std::string::npos) folders.insert(file.substr(0, slash + 1));
    }
    return {folders.begin(), folders.end()};
}

}  // namespace platform
