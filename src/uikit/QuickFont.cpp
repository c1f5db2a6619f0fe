// The kit's text faces: the description object, name resolution, the alias table, the installed-
// font list, the cache library binding and the bitmap layer's text hooks.
#include "uikit/QuickFont.h"
#include "uikit/QuickTimers.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <unordered_set>

#include "graphics/DIBmp.h"
#include "graphics/GraphUtils.h"
#include "platform/Locator.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/SharedLibrary.h"
#include "platform/TextConv.h"

namespace uikit {

TResolvedList<std::string> FontFolders;
TResolvedList<std::unique_ptr<TQuickFont>> FontAliases;
TResolvedList<TFontRecord> InstalledFonts;
TFontCacheEntries FontCache;

namespace {

// ---- module state ---------------------------------------------------------------------------------

// Written on the user-interface thread; read by the lazy reading of the fonts, from any thread.
std::atomic<bool> QuickFontsUp = false;
// The lazy reading: once per start-up, under the mutex; the thread doing it passes its own
// look-ups (the alias table's names and files) straight through.
std::mutex ResolveMutex;
std::atomic<bool> FontsResolved = false;
std::atomic<uint32_t> ResolutionCount = 0;
thread_local bool ResolvingHere = false;
platform::TLibraryHandle CacheLibrary = nullptr;
// Every font that holds a cache font, so that none outlives the library that made it.
std::unordered_set<TQuickFont*> FontsHoldingCache;
// How many leading entries of FontFolders are the system's own font folders.
size_t SystemFolderCount = 0;
// The alias table as a system without the Segoe faces has it, made without reading the system's
// fonts and without files: what a font named after an alias before the reading copies. User-
// interface thread; made on first need.
std::vector<std::unique_ptr<TQuickFont>> ProvisionalAliases;

constexpr float MinHeight = 1, MaxHeight = 1000;
constexpr double PointsToPixels = 1.3333333;  // 96 pixels per inch over 72 points
// Measuring keeps only bits 2, 9, 12 and 14 to 31 of the caller's flags.
constexpr uint32_t MeasureClearedFlags = 0x2DFB;
// Glyph fonts: drawn as symbols; the web-symbol font's glyphs also sit in the private area.
constexpr int32_t GlyphFontOptions = fontcache::cofGlyphFont;
constexpr int32_t WebSymbolOptions = fontcache::cofGlyphFont | fontcache::cofPrivateArea;

float ClampHeight(float V) { return std::clamp(std::fabs(V), MinHeight, MaxHeight); }

// Naming a font now leaves what depends on the system's fonts pending: the unit is up and they are
// neither read nor being read on this thread.
bool FontsUnread() { return QuickFontsUp && !ResolvingHere && !FontsResolved.load(std::memory_order_acquire); }

bool EqualNoCase(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view S) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!S.empty() && space(S.front())) S.remove_prefix(1);
    while (!S.empty() && space(S.back())) S.remove_suffix(1);
    return S;
}

size_t NameStart(std::string_view Path) {
    const size_t slash = Path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}
bool HasFolder(std::string_view Path) { return Path.find('/') != std::string_view::npos; }
bool HasExtension(std::string_view Path) { return Path.find('.', NameStart(Path)) != std::string_view::npos; }

std::string LowerExtension(std::string_view Path) {
    const size_t dot = Path.rfind('.');
    if (dot == std::string_view::npos || dot < NameStart(Path)) return {};
    std::string ext(Path.substr(dot));
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// In one of the system's font folders (the counterpart of the Windows fonts folder).
bool InSystemFontFolder(const std::string& FileName) {
    for (size_t i = 0; i < SystemFolderCount && i < FontFolders.size(); ++i)
        if (platform::IsExistingFile(FontFolders[i] + FileName)) return true;
    return false;
}

int32_t IndexOfAlias(const std::vector<std::unique_ptr<TQuickFont>>& Table, std::string_view Name) {
    for (size_t i = 0; i < Table.size(); ++i)
        if (EqualNoCase(Table[i]->Name(), Name)) return int32_t(i);
    return -1;
}

int BoldItalicCount(uint8_t Style) { return (Style & fsBold ? 1 : 0) + (Style & fsItalic ? 1 : 0); }

std::string WithExtension(std::string Name) { return HasExtension(Name) ? Name : Name + ".ttf"; }

// Steps 2 to 5 of SetName for a name that is no alias: an installed face's file, else the file so named.
std::u16string FileForName(std::string Value) {
    std::string file;
    uint8_t style = 0;
    if (LookupInstalledFont(Value, 0, file, style) > 0) Value = file;
    return platform::Utf8ToUtf16(ResolveFontFile(std::move(Value)));
}

// The files the table's interface faces come from: the Segoe faces where the system's font
// folders hold them.
struct TAliasFaces {
    const char* Ui;
    const char* Tiny;
    const char* Mono;
};
TAliasFaces AliasFaces(bool Modern) {
    return Modern ? TAliasFaces{"segoeui", "segoeui", "consola"} : TAliasFaces{"OpenSans-Regular", "tahoma", "lucon"};
}

// ---- stand-ins for alias files that are not installed

// The faces and kinds of the files the alias table names; the kit's own glyph font has no stand-in.
struct TStandInKind {
    const char* File;
    const char* Face;
    platform::TFontKind Kind;
};
constexpr TStandInKind StandInKinds[] = {
    {"segoeui", "Segoe UI", platform::TFontKind::Sans},
    {"segoeuisl", "Segoe UI Semilight", platform::TFontKind::Sans},
    {"OpenSans-Regular", "Open Sans", platform::TFontKind::Sans},
    {"OpenSans-CondLight", "Open Sans Condensed Light", platform::TFontKind::Sans},
    {"tahoma", "Tahoma", platform::TFontKind::Sans},
    {"consola", "Consolas", platform::TFontKind::Monospaced},
    {"lucon", "Lucida Console", platform::TFontKind::Monospaced},
    {"WebSymbols-Regular.otf", "Web Symbols", platform::TFontKind::Symbol},
};

// For those of Files that no font folder holds, the installed face of the same kind that the font
// system ranks closest, by file name; files without a stand-in are left out. One look-up for all.
std::map<std::string, std::string> StandInsFor(std::initializer_list<const char*> Files) {
    std::vector<std::string> missing;
    std::vector<platform::TFontKindRequest> requests;
    for (const char* file : Files)
        for (const TStandInKind& k : StandInKinds)
            if (std::string_view(k.File) == file && !platform::IsExistingFile(ResolveFontFile(file)) &&
                std::find(missing.begin(), missing.end(), file) == missing.end()) {
                missing.push_back(file);
                requests.push_back({k.Face, k.Kind});
            }
    std::map<std::string, std::string> out;
    const std::vector<std::string> found = platform::MatchFontsByKind(requests);
    for (size_t i = 0; i < missing.size() && i < found.size(); ++i)
        if (!found[i].empty()) out.emplace(missing[i], found[i]);
    return out;
}

// ---- the bitmap layer's text hooks --------------------------------------------------------------

// Without a cache font: the rectangle of a rough fixed-pitch layout, so that callers that size
// themselves by their text still get something of the right order.
void FallbackMeasure(const TQuickFont& Font, graphics::TTextRenderRecord& Record) {
    if (!(Record.Flags & graphics::dtMeasureMask)) return;
    const size_t units = Record.Text ? std::char_traits<char16_t>::length(Record.Text) : 0;
    const double width = double(units) * 0.5 * Font.Height() * Font.Aspect();
    Record.Right = Record.Left + width;
    Record.Bottom = Record.Top + 1.2 * Font.Height();
}

void DescribeText(TQuickFont* Font, double& YOffset, double& XSpacing, double& YSpacing, double& MaxXSpacing) {
    Font->Settle();
    YOffset = Font->YOffset;
    XSpacing = Font->XSpacing;
    YSpacing = Font->YSpacing;
    MaxXSpacing = Font->MaxXSpacing;
}

void RenderText(TQuickFont* Font, graphics::TTextRenderRecord& Record) {
    Font->EnsureCacheFont();
    if (!Font->CacheFont) return FallbackMeasure(*Font, Record);
    // The two records have one layout; copying keeps each side to its own type.
    static_assert(sizeof(fontcache::TQFRenderRecord) == sizeof(graphics::TTextRenderRecord));
    fontcache::TQFRenderRecord r;
    std::memcpy(static_cast<void*>(&r), &Record, sizeof r);
    Font->CacheFont->Render(&r);
    std::memcpy(static_cast<void*>(&Record), &r, sizeof r);
}

// ---- start-up -------------------------------------------------------------------------------------

void LoadCacheLibrary(std::string_view Name) {
    CacheLibrary = platform::LoadLocatedLibrary(Name);
    if (!CacheLibrary) {
        platform::ShowMessageBox(FontCacheMissingText, FontCacheMissingCaption);  // once: start-up runs once
        return;
    }
    auto entry = [](const char* Symbol) { return platform::LibrarySymbol(CacheLibrary, Symbol); };
    FontCache.AcquireFont = reinterpret_cast<TFontCache_AcquireFont>(entry("FontCache_AcquireFont"));
    FontCache.CleanUp = reinterpret_cast<TFontCache_CleanUp>(entry("FontCache_CleanUp"));
    FontCache.GetStats = reinterpret_cast<TFontCache_GetStats>(entry("FontCache_GetStats"));
    FontCache.AcquireSharedThreadBank = reinterpret_cast<TAcquireSharedThreadBank>(entry("AcquireSharedThreadBank"));
    FontCache.AcquireSharedAnimTimer = reinterpret_cast<TAcquireSharedAnimTimer>(entry("AcquireSharedAnimTimer"));
    SetSharedAnimTimerSource(FontCache.AcquireSharedAnimTimer);
}

// The shared component folder: where the locator found the run-time libraries.
std::string SharedComponentFolder() {
    std::string folder = platform::LibrarySearchFolder();
    if (folder.empty() || folder[0] != '/') return {};
    if (folder.back() != '/') folder += '/';
    return folder;
}

void AddFolders() {
    for (const std::string& folder : platform::SystemFontFolders()) AddFontFolder(folder);
    if (FontFolders.empty()) {  // the temporary folder stands in, as on the original platform
        const char* tmp = std::getenv("TMPDIR");
        AddFontFolder(tmp && tmp[0] == '/' ? tmp : "/tmp/");
    }
    SystemFolderCount = FontFolders.size();
    const std::string shared = SharedComponentFolder();
    if (!shared.empty()) AddFontFolder(shared + "Artwork/Fonts/");
}

}  // namespace

// ---- the alias table --------------------------------------------------------------------------------

// The alias table in table order, for a system with or without the Segoe faces (Modern) and the
// semilight one. With StandIns (the faces that stand in for missing files) each alias gets its file;
// without, the files are left pending.
struct TAliasTableBuilder {
    using TTable = std::vector<std::unique_ptr<TQuickFont>>;
    static void Build(TTable& Out, bool Modern, bool SemiLight, const std::map<std::string, std::string>* StandIns);
};

void TAliasTableBuilder::Build(TTable& Out, bool Modern, bool SemiLight,
                               const std::map<std::string, std::string>* StandIns) {
    const TAliasFaces faces = AliasFaces(Modern);
    const char *ui = faces.Ui, *tiny = faces.Tiny, *mono = faces.Mono;
    // A "copy of" entry copies an alias made before it.
    auto alias = [&Out, StandIns](const char* Name, const char* CopyOf, float Height, const char* File) -> TQuickFont& {
        auto font = std::make_unique<TQuickFont>();
        if (CopyOf) font->AssignDescription(*Out[size_t(IndexOfAlias(Out, CopyOf))]);
        font->FName = Name;  // its own name, not resolved
        font->SetHeight(Height);
        if (File) {
            if (StandIns) {
                const auto standIn = StandIns->find(File);
                const std::u16string resolved =
                    platform::Utf8ToUtf16(standIn != StandIns->end() ? standIn->second : ResolveFontFile(File));
                if (resolved != font->FFileName) font->FFileName = resolved, font->Changed();
            }
            font->FRequestedFile = WithExtension(File);
        }
        Out.push_back(std::move(font));
        return *Out.back();
    };
    {
        TQuickFont& f = alias("P_SmallBold", nullptr, 9, ui);
        f.SetWeight(0.65f), f.XSpacing = 0.65;
    }
    {
        TQuickFont& f = alias("P_Small", nullptr, 9, ui);
        f.SetWeight(0.1f), f.XSpacing = Modern ? 0.1 : 0.3;
    }
    {
        TQuickFont& f = alias("P_Tiny", nullptr, 7, tiny);
        f.SetSharpness(1.5f), f.SetAspect(0.8f), f.SetWeight(Modern ? 1.0f : 0.7f), f.XSpacing = Modern ? 2.0 : 1.7;
    }
    alias("P_Tiny2", "P_Tiny", 7, nullptr).SetAspect(0.9f);
    {
        TQuickFont& f = alias("P_Normal", nullptr, 11, ui);
        if (!Modern) f.SetWeight(-0.075f), f.SetAspect(0.96f);
    }
    {
        TQuickFont& f = alias("P_NormalLight", "P_Normal", 11, SemiLight ? "segoeuisl" : nullptr);
        if (!SemiLight) f.SetWeight(-0.2f), f.XSpacing = -0.2;
    }
    {
        TQuickFont& f = alias("P_NormalBold", nullptr, 11, ui);
        f.SetWeight(0.5f), f.XSpacing = 0.5;
        if (!Modern) f.SetAspect(0.96f);
    }
    alias("P_Large", "P_Normal", 13, nullptr);
    alias("P_LargeBold", "P_NormalBold", 13, nullptr);
    {
        TQuickFont& f = alias("P_TitleBar", nullptr, 11, ui);
        f.SetWeight(0.5f), f.XSpacing = 0.5;
        if (!Modern) f.SetAspect(0.96f);
    }
    alias("P_LargeTitleBar", "P_TitleBar", 13, nullptr);
    {
        TQuickFont& f = alias("P_DigitWheel", nullptr, 18, "OpenSans-CondLight");
        f.SetWeight(0.2f), f.XSpacing = 0.2;
    }
    alias("P_Monospaced", nullptr, 11, mono);
    {
        TQuickFont& f = alias("P_OWGlyphs", nullptr, 16, "OWGlyphsEx.owfont");
        f.Description.CacheOptions = GlyphFontOptions, f.SetFilter(QFF_Sharper), f.SetHinting(QFH_Internal);
    }
    {
        TQuickFont& f = alias("P_WebSymbols", nullptr, 16, "WebSymbols-Regular.otf");
        f.Description.CacheOptions = WebSymbolOptions, f.SetFilter(QFF_Sharper), f.SetHinting(QFH_Internal);
    }
}

namespace {

// The stand-in of the alias so named, or null: the table made without reading the system's fonts.
const TQuickFont* ProvisionalAlias(std::string_view Name) {
    if (ProvisionalAliases.empty()) TAliasTableBuilder::Build(ProvisionalAliases, false, false, nullptr);
    const int32_t i = IndexOfAlias(ProvisionalAliases, Name);
    return i < 0 ? nullptr : ProvisionalAliases[size_t(i)].get();
}

}  // namespace

// ---- TCacheFontRelease ------------------------------------------------------------------------------

void TCacheFontRelease::operator()(fontcache::TCacheFont* Font) const {
    if (Font && CacheLibrary) Font->Release();
}

// ---- TQuickFont -------------------------------------------------------------------------------------

TQuickFont::TQuickFont() { SetDefaultFile(); }

TQuickFont::TQuickFont(vcl::TComponent* OwnerControl) : TQuickFont() { FName.clear(); }

TQuickFont::~TQuickFont() { DropCacheFont(); }

void TQuickFont::DropCacheFont() {
    if (!CacheFont) return;
    CacheFont.reset();
    FontsHoldingCache.erase(this);
}

void TQuickFont::ResetToDefaults() {
    DropCacheFont();
    Dirty = true;
    FName = "arial";
    FPending = {};
    SetDefaultFile();
    FRequestedFile.clear();
    Description = fontcache::TQFDescription{};
    XSpacing = 0, YSpacing = 1, MaxXSpacing = 8, YOffset = 0;
    FColor = -1;
}

// "arial" in the first font folder, pending while the folders are unread.
void TQuickFont::SetDefaultFile() {
    if (FontsUnread()) {
        FPending.File = TPending::Default;
        return;
    }
    FFileName = platform::Utf8ToUtf16((FontFolders.empty() ? std::string() : FontFolders.front()) + "arial.ttf");
}

void TQuickFont::Settle() {
    if (!FPending.Parts()) return;
    const TPending pending = std::move(FPending);
    FPending = {};
    ResolveQuickFonts();
    // The alias as the system's table has it; none once the unit has shut down since the naming.
    const int32_t i = pending.Alias.empty() ? -1 : FindAlias(pending.Alias);
    const TQuickFont* alias = i < 0 ? nullptr : FontAliases[size_t(i)].get();
    if (alias) {
        if (pending.Values & PendingWeight) Description.Weight = alias->Description.Weight;
        if (pending.Values & PendingAspect) Description.Aspect = alias->Description.Aspect;
        if (pending.Values & PendingXSpacing && XSpacing == pending.XSpacing) XSpacing = alias->XSpacing;
    }
    switch (pending.File) {
    case TPending::Known: break;
    case TPending::Default: SetDefaultFile(); break;
    case TPending::Named: FFileName = FileForName(pending.Request); break;
    case TPending::OfAlias:
        if (alias) FFileName = alias->FFileName, FRequestedFile = alias->FRequestedFile;
        else FFileName = FileForName(FRequestedFile);
        break;
    }
}

const TQuickFont& TQuickFont::Settled(uint8_t Parts) const {
    if (FPending.Parts() & Parts) const_cast<TQuickFont*>(this)->Settle();
    return *this;
}

void TQuickFont::Assign(const vcl::TPersistent* Source) {
    const auto* font = dynamic_cast<const TQuickFont*>(Source);
    if (!font) return vcl::TPersistent::Assign(Source);
    FColor = font->FColor;
    AssignDescription(*font);
}

void TQuickFont::AssignDescription(const TQuickFont& Source) {
    if (&Source != this) CopyDescription(Source);
    Changed();
}

// What waits in Source waits here too, to be taken on the same way.
void TQuickFont::CopyDescription(const TQuickFont& Source) {
    FName = Source.FName;
    FFileName = Source.FFileName;
    FRequestedFile = Source.FRequestedFile;
    FPending = Source.FPending;
    Description = Source.Description;
    XSpacing = Source.XSpacing;
    YSpacing = Source.YSpacing;
    MaxXSpacing = Source.MaxXSpacing;
    YOffset = Source.YOffset;
}

void TQuickFont::AssignFromFont(const TPlatformFont& Font) {
    ResetToDefaults();
    SetName(Font.Name);
    SetSize(float(Font.Size));
    SetHeight(float(std::abs(int64_t(Font.Height))));
    const bool bold = Font.Style & fsBold;
    if (bold) SetWeight(0.33333334f);
    else SetAspect(0.96f);
    if (Font.Style & fsItalic) SetItalic(0.5f);
    const std::string& face = Font.Name;
    const float h = Height();
    if (face == "Tahoma" && h == 9 && bold) {
        SetName("P_SmallBold");
    } else if (face == "Tahoma" && h <= 10) {
        SetName("P_Small");
    } else if ((face == "Tahoma" && h <= 12) || face == "MS Sans Serif") {
        SetName("P_Normal");
    } else if (face == "Arial" && h <= 12 && bold) {
        SetName("P_NormalBold");
    } else {
        if (face == "Segoe UI") SetName("segoeui");
        if (h == 10) SetHeight(9);
        else if (h == 12) SetHeight(13);
    }
    Changed();
    SetColor(Font.Color);
}

void TQuickFont::AdoptFont(const TPlatformFont* Font) {
    if (!Font) return;
    if (FName.empty()) AssignFromFont(*Font);
    else if (FColor == -1) SetColor(Font->Color);
}

void TQuickFont::Changed() {
    Dirty = true;
    OnChange(this);
}

void TQuickFont::EnsureCacheFont() {
    Settle();
    if (!Dirty && CacheFont) return;
    DropCacheFont();
    if (!FontCache.AcquireFont) return;
    const std::string path = platform::Utf16ToUtf8(FFileName);
    CacheFont.reset(FontCache.AcquireFont(path.c_str(), &Description));
    if (CacheFont) FontsHoldingCache.insert(this);
    Dirty = false;
}

bool TQuickFont::FaceLoaded() {
    EnsureCacheFont();
    return CacheFont && CacheFont->IsLoaded() == 1;
}

float TQuickFont::LineHeight() {
    EnsureCacheFont();
    if (!CacheFont) return 1.2f * Height();  // as the fallback layout measures
    // The cache fills at most 28 bytes; the line height is the float at bytes 12 to 15.
    fontcache::TQFMetrics metrics;
    CacheFont->GetMetrics(&metrics);
    return metrics.LineHeight;
}

int32_t TQuickFont::OddExtent(float Factor) {
    const float line = LineHeight();
    const int32_t h = graphics::Round(line);
    return h + ((graphics::Round(line * 2.5f * Factor) - h) | 1);
}

// The measuring call: alignment, ellipsis and fill bits are cleared (the text is laid out from the
// origin), a reporting bit is added when the caller gave none, and nothing is drawn.
static graphics::TTextRenderRecord MeasureRecord(TQuickFont& Font, std::u16string_view Text, uint32_t Flags) {
    Font.Settle();  // the spacing below may be an alias's that waits
    graphics::TTextRenderRecord rec;
    const std::u16string text(Text);
    rec.Text = text.c_str();
    rec.Flags = Flags & ~MeasureClearedFlags;
    if (!(rec.Flags & graphics::dtMeasureMask)) rec.Flags |= graphics::dtReportRect;
    rec.Flags |= graphics::dtMeasureOnly;
    rec.XSpacing = Font.XSpacing, rec.YSpacing = Font.YSpacing, rec.MaxXSpacing = Font.MaxXSpacing;
    RenderText(&Font, rec);
    rec.Text = nullptr;  // the copy ends here
    return rec;
}

void TQuickFont::MeasureF(std::u16string_view Text, uint32_t Flags, double& Width, double& Height, bool Whole) {
    const graphics::TTextRenderRecord rec = MeasureRecord(*this, Text, Flags);
    Width = Whole ? rec.Right : rec.Right - rec.Left;
    Height = rec.Bottom - rec.Top;
}

void TQuickFont::Measure(std::u16string_view Text, uint32_t Flags, int32_t& Width, int32_t& Height) {
    const graphics::TTextRenderRecord rec = MeasureRecord(*this, Text, Flags);
    Width = graphics::Round(rec.Right + 0.49999999999999994);  // rounded up
    Height = graphics::Round(rec.Bottom);
}

uint32_t TQuickFont::ColorARGB() const {
    const uint32_t c = uint32_t(FColor);
    return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

bool TQuickFont::StoresDescription() const { return FindAlias(FName) < 0; }

void TQuickFont::SetName(const std::string& Value) {
    if (FontsUnread()) return NameBeforeReading(Value);
    Settle();  // whatever waits from an earlier naming is taken on before this one
    const int32_t alias = FindAlias(Value);
    if (alias >= 0) {
        AssignDescription(*FontAliases[size_t(alias)]);
        return;
    }
    // Resolved even when the name is unchanged: the stored file may predate the font folders.
    ResolveFileName(Value);
    FName = Value;
}

void TQuickFont::ResolveFileName(std::string Value) {
    FRequestedFile.clear();
    const std::u16string resolved = FileForName(std::move(Value));
    if (resolved != FFileName) {
        FFileName = resolved;
        Changed();
    }
}

// SetName while the system's fonts are unread: an alias's stand-in whose system-decided values
// wait, or the name, kept for resolving. Marked changed after the pending part is set, so that
// OnChange sees the font whole.
void TQuickFont::NameBeforeReading(const std::string& Value) {
    if (const TQuickFont* alias = ProvisionalAlias(Value)) {
        CopyDescription(*alias);
        FPending = {TPending::OfAlias, {}, alias->FName, PendingWeight | PendingAspect | PendingXSpacing, XSpacing};
        return Changed();
    }
    FRequestedFile.clear();
    if (FPending.File != TPending::Named || FPending.Request != Value) {
        FPending.File = TPending::Named, FPending.Request = Value;
        Changed();
    }
    FName = Value;
}

void TQuickFont::SetDescriptionFloat(float& Field, float Value) {
    if (Field == Value || (std::isnan(Field) && std::isnan(Value))) return;
    Field = Value;
    Changed();
}

// A height that is not a number leaves the height as it was.
void TQuickFont::SetHeight(float Value) {
    if (!std::isnan(Value)) SetDescriptionFloat(Description.Height, ClampHeight(Value));
}

float TQuickFont::Size() const { return Description.Height / 1.3333333f; }

void TQuickFont::SetSize(float Value) {
    if (!std::isnan(Value)) SetDescriptionFloat(Description.Height, ClampHeight(float(double(Value) * PointsToPixels)));
}

void TQuickFont::SetAspect(float Value) {
    FPending.Values &= uint8_t(~PendingAspect);
    SetDescriptionFloat(Description.Aspect, Value);
}
void TQuickFont::SetWeight(float Value) {
    FPending.Values &= uint8_t(~PendingWeight);
    SetDescriptionFloat(Description.Weight, Value);
}
void TQuickFont::SetWeightAspect(float Value) { SetDescriptionFloat(Description.WeightAspect, Value < 0 ? 0 : Value); }
void TQuickFont::SetItalic(float Value) { SetDescriptionFloat(Description.Italic, Value); }
void TQuickFont::SetSharpness(float Value) { SetDescriptionFloat(Description.Sharpness, Value); }

void TQuickFont::SetFilter(TQFFilter Value) {
    if (Description.Filter == Value) return;
    Description.Filter = Value;
    Changed();
}

void TQuickFont::SetHinting(TQFHinting Value) {
    if (Description.Hinting == Value) return;
    Description.Hinting = Value;
    Changed();
}

void TQuickFont::SetColor(int32_t Value) {
    if (FColor == Value) return;
    FColor = Value;
    OnChange(this);
}

// ---- module operations ------------------------------------------------------------------------------

void AddFontFolder(std::string Folder) {
    if (Folder.empty()) return;
    if (Folder.back() != '/') Folder += '/';
    FontFolders.push_back(std::move(Folder));
}

int32_t FindAlias(std::string_view Name) { return IndexOfAlias(FontAliases.Items(), Name); }

void RegisterAlias(std::unique_ptr<TQuickFont> Font) {
    if (!Font) return;
    const int32_t i = FindAlias(Font->Name());
    if (i >= 0) FontAliases[size_t(i)] = std::move(Font);
    else FontAliases.push_back(std::move(Font));
}

std::string ResolveFontFile(std::string Name) {
    if (!HasExtension(Name)) Name += ".ttf";
    if (!HasFolder(Name) && !FontFolders.empty()) Name = FontFolders.front() + Name;
    if (platform::IsExistingFile(Name)) return Name;
    const std::string bare = Name.substr(NameStart(Name));
    for (size_t i = FontFolders.size(); i-- > 0;) {
        Name = FontFolders[i] + bare;
        if (platform::IsExistingFile(Name)) break;
    }
    return Name;
}

std::vector<TFontRecord> ParseInstalledFonts(const std::vector<platform::TInstalledFontEntry>& Entries) {
    static constexpr std::string_view markers[] = {"(TrueType)", "(OpenType)"};
    static constexpr std::pair<std::string_view, uint8_t> styles[] = {
        {" Bold", fsBold}, {" Italic", fsItalic}, {" Underline", fsUnderline}, {" Strikeout", fsStrikeOut}};
    std::vector<TFontRecord> out;
    for (const platform::TInstalledFontEntry& entry : Entries) {
        std::string name = entry.Name;
        bool marked = false;
        for (std::string_view marker : markers) {
            const size_t at = name.find(marker);
            if (at == std::string::npos) continue;
            name.erase(at, marker.size());
            marked = true;
            break;
        }
        const std::string ext = LowerExtension(entry.File);
        if (!marked || (ext != ".ttf" && ext != ".ttc" && ext != ".otf")) continue;
        std::string_view rest = name;
        while (true) {
            const size_t amp = rest.find('&');
            std::string face(Trim(rest.substr(0, amp)));
            uint8_t style = 0;
            for (const auto& [word, bit] : styles) {
                const size_t at = face.find(word);
                if (at == std::string::npos) continue;
                face.erase(at, word.size());
                style |= bit;
            }
            out.push_back({std::string(Trim(face)), entry.File, style});
            if (amp == std::string_view::npos) break;
            rest.remove_prefix(amp + 1);
        }
    }
    return out;
}

int32_t LookupInstalledFont(const std::string& Face, uint8_t Style, std::string& File, uint8_t& FoundStyle) {
    const TFontRecord* best = nullptr;
    const TFontRecord* plain = nullptr;  // the last candidate with neither bold nor italic
    int bestDistance = 3;
    const int want = BoldItalicCount(Style);
    for (const TFontRecord& r : InstalledFonts.Items()) {
        if (r.Face != Face) continue;
        if (r.Style == Style) {
            File = r.FileName;
            FoundStyle = r.Style;
            return 1;
        }
        const int distance = std::abs(BoldItalicCount(r.Style) - want);
        if (distance < bestDistance) best = &r, bestDistance = distance;
        if (!(r.Style & (fsBold | fsItalic))) plain = &r;
    }
    if (!best) return 0;
    if (bestDistance != 0 && plain) best = plain;
    File = best->FileName;
    FoundStyle = best->Style;
    return 2;
}

bool QuickFontsInitialized() { return QuickFontsUp; }
bool FontCacheLoaded() { return CacheLibrary != nullptr; }

void InitQuickFonts() { InitQuickFontsWith(FontCacheLibraryName); }

void InitQuickFontsWith(std::string_view CacheLibraryName) {
    if (QuickFontsUp) return;
    QuickFontsUp = true;
    LoadCacheLibrary(CacheLibraryName);
    graphics::SetTextHooks({DescribeText, RenderText});
}

uint32_t QuickFontResolutions() { return ResolutionCount.load(); }

void ResolveQuickFonts() {
    if (ResolvingHere || FontsResolved.load(std::memory_order_acquire)) return;
    const std::lock_guard<std::mutex> lock(ResolveMutex);
    if (FontsResolved.load(std::memory_order_relaxed) || !QuickFontsUp) return;
    ResolvingHere = true;
    struct TPassThroughEnds {
        ~TPassThroughEnds() { ResolvingHere = false; }
    } passThroughEnds;
    const platform::TFontConfigScope fontConfig;  // one reading for the installed list, folders, stand-ins
    InstalledFonts.Unresolved() = ParseInstalledFonts(platform::InstalledFontEntries());
    AddFolders();
    const bool modern = InSystemFontFolder("segoeui.ttf");
    const bool semiLight = InSystemFontFolder("segoeuisl.ttf");
    const TAliasFaces faces = AliasFaces(modern);
    const std::map<std::string, std::string> standIns =
        StandInsFor({faces.Ui, faces.Tiny, semiLight ? "segoeuisl" : faces.Ui, "OpenSans-CondLight", faces.Mono,
                     "WebSymbols-Regular.otf"});
    TAliasTableBuilder::Build(FontAliases.Unresolved(), modern, semiLight, &standIns);
    ResolutionCount.fetch_add(1);
    FontsResolved.store(true, std::memory_order_release);
}

void FinalizeQuickFonts() {
    if (!QuickFontsUp) return;
    graphics::SetTextHooks({});
    {
        // Whatever the lazy reading made, and only that: a list never read stays unread.
        const std::lock_guard<std::mutex> lock(ResolveMutex);
        FontAliases.Unresolved().clear();
        ProvisionalAliases.clear();
        // Fonts that live on (in controls, in tests) give their cache fonts back while the library
        // is still loaded, and acquire new ones if they are used again.
        for (TQuickFont* font : std::vector<TQuickFont*>(FontsHoldingCache.begin(), FontsHoldingCache.end())) {
            font->DropCacheFont();
            font->Dirty = true;
        }
        InstalledFonts.Unresolved().clear();
        FontFolders.Unresolved().clear();
        SystemFolderCount = 0;
        FontsResolved = false;
    }
    FinalizeQuickTimers();  // the animation timer's views live in the library about to be unloaded
    SetSharedAnimTimerSource(nullptr);
    FontCache = {};
    if (CacheLibrary) platform::FreeSharedLibrary(CacheLibrary);
    CacheLibrary = nullptr;
    QuickFontsUp = false;
}

}  // namespace uikit
