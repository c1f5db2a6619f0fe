#pragma once
// The kit's text faces. A TQuickFont names a font file (not an installed face) with a description
// that the font-cache library, loaded at run time, turns into a font object that renders UTF-16
// text into 32-bit bitmap memory and measures it. This unit also keeps the table of named
// interface fonts (aliases such as P_Normal), the font folders, the installed-font list (these
// three read from the system on their first use), and the bitmap layer's text hooks. A font named
// before that reading waits for it until it is first measured or drawn or its file is asked for,
// so making controls reads nothing. User-interface thread only, but for that first reading, which
// any thread may safely cause.
//
// Sections: the description object; module state and operations (start-up, aliases, folders,
// installed fonts, the cache library binding).
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Fonts.h"
#include "platform/vcl/Classes.h"
#include "runtime/fontcache/FontCache.h"

namespace uikit {

using fontcache::TQFFilter;
using fontcache::TQFHinting;
using enum fontcache::TQFFilter;
using enum fontcache::TQFHinting;

// Style bits of an installed face and of a platform font.
inline constexpr uint8_t fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

// What the kit reads of a platform font (a control's toolkit font). Height is the character
// height in pixels (negative as the toolkit keeps it, or positive); Size is in points.
struct TPlatformFont {
    std::string Name;  // face name
    int32_t Size = 8;
    int32_t Height = -11;
    uint8_t Style = 0;  // fsBold, fsItalic, ...
    int32_t Color = 0;  // platform colour 0x00BBGGRR
};

// One installed face and style.
struct TFontRecord {
    std::string Face;
    std::string FileName;
    uint8_t Style = 0;  // fsBold, fsItalic, fsUnderline, fsStrikeOut
};

// Releases a cache font object into the library that made it (FinalizeQuickFonts releases every
// live one before it unloads the library).
struct TCacheFontRelease {
    void operator()(fontcache::TCacheFont* Font) const;
};

// A font description, as every control carries one; owned by the control (or by the alias table)
// whose text it describes. Acquires its cache font lazily and releases it when the description
// changes or the font goes. Named while the system's fonts are unread, it keeps what depends on
// them pending: its file and, after an alias, the alias's weight, aspect and XSpacing, which that
// system's table decides; the first use takes them on as if the font had been named after the
// reading (values set since the naming stay). User-interface thread.
class TQuickFont : public vcl::TPersistent {
public:
    TQuickFont();                                        // Create: "arial" in the first font folder
    explicit TQuickFont(vcl::TComponent* OwnerControl);  // CreateForControl: the same, Name empty
    ~TQuickFont() override;

    void Assign(const vcl::TPersistent* Source) override;  // a TQuickFont: Color, then the description
    void AssignDescription(const TQuickFont& Source);      // all but Color and OnChange
    void AssignFromFont(const TPlatformFont& Font);
    void AdoptFont(const TPlatformFont* Font);  // nullptr: nothing
    void Changed();                             // Dirty, then OnChange
    void EnsureCacheFont();                     // settles first; acquires nothing without the cache library
    // Takes on what waits for the system's fonts, reading them when that has not happened yet.
    void Settle();

    bool FaceLoaded();                // the cache font could read FileName as a font
    float LineHeight();               // of the cache font's metrics
    int32_t OddExtent(float Factor);  // a size whose difference to the line height is odd
    void MeasureF(std::u16string_view Text, uint32_t Flags, double& Width, double& Height, bool Whole = false);
    void Measure(std::u16string_view Text, uint32_t Flags, int32_t& Width, int32_t& Height);  // rounded up
    uint32_t ColorARGB() const;  // Color as 0xAARRGGBB, alpha 0xFF

    // Whether a form stream stores the description: only when Name is not an alias, which
    // supplies it.
    bool StoresDescription() const;

    // Published properties.
    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value);
    float Height() const { return Description.Height; }
    void SetHeight(float Value);  // |Value| clamped to 1..1000
    float Size() const;           // points at 96 pixels per inch
    void SetSize(float Value);
    float Aspect() const { return Settled(PendingAspect).Description.Aspect; }
    void SetAspect(float Value);
    float Weight() const { return Settled(PendingWeight).Description.Weight; }
    void SetWeight(float Value);
    float WeightAspect() const { return Description.WeightAspect; }
    void SetWeightAspect(float Value);  // below 0 becomes 0
    float Italic() const { return Description.Italic; }
    void SetItalic(float Value);
    float Sharpness() const { return Description.Sharpness; }
    void SetSharpness(float Value);
    TQFFilter Filter() const { return TQFFilter(Description.Filter); }
    void SetFilter(TQFFilter Value);
    TQFHinting Hinting() const { return TQFHinting(Description.Hinting); }
    void SetHinting(TQFHinting Value);
    int32_t Color() const { return FColor; }
    void SetColor(int32_t Value);  // fires OnChange; the cache font does not depend on it

    // Full path of the resolved font file.
    const std::u16string& FileName() const { return Settled(PendingFile).FFileName; }
    // The file name an alias asked for ("tahoma.ttf"), which FileName differs from when the file
    // is not installed and a face of its kind stands in; empty for fonts named otherwise.
    const std::string& RequestedFile() const { return Settled(PendingFile).FRequestedFile; }

    std::unique_ptr<fontcache::TCacheFont, TCacheFontRelease> CacheFont;  // owned; acquired lazily
    bool Dirty = true;  // the description changed since CacheFont was acquired
    // Handed to the cache library. Weight and Aspect are set through their setters: after an alias
    // named before the reading, only those calls tell that a value was set since. The record is
    // packed; aligned here so that its fields may be bound to references.
    alignas(8) fontcache::TQFDescription Description;
    double XSpacing = 0;     // extra advance between characters, pixels
    double YSpacing = 1;     // line-spacing factor
    double MaxXSpacing = 8;  // bound of the stretch when the cache justifies
    double YOffset = 0;      // pixels, subtracted from the drawing origin
    vcl::TNotifyEvent OnChange;

private:
    friend struct TAliasTableBuilder;  // names the aliases and gives them their files
    friend void FinalizeQuickFonts();  // drops cache fonts
    void DropCacheFont();
    void ResetToDefaults();
    void SetDefaultFile();
    void SetDescriptionFloat(float& Field, float Value);
    void ResolveFileName(std::string Value);  // the file part of SetName (steps 2 to 5)
    void NameBeforeReading(const std::string& Value);
    void CopyDescription(const TQuickFont& Source);  // AssignDescription without marking changed

    // What of the font waits for the system's fonts. The value parts: after an alias, the alias's
    // own value (PendingXSpacing: unless XSpacing was written since).
    enum TPendingPart : uint8_t { PendingFile = 1, PendingWeight = 2, PendingAspect = 4, PendingXSpacing = 8 };
    struct TPending {
        enum TFile : uint8_t { Known, Default, Named, OfAlias };
        TFile File = Known;   // Default: "arial" in the first folder; Named: Request as SetName resolves it
        std::string Request;  // the name given, for Named
        std::string Alias;    // the alias copied (its file for OfAlias), empty for none
        uint8_t Values = 0;   // the value parts that wait
        double XSpacing = 0;  // as the alias copied left it: any other value was set since and stays
        uint8_t Parts() const { return uint8_t((File != Known ? PendingFile : 0) | Values); }
    };
    // This font, its Parts taken on first. Const: what it takes on is what it shows all along.
    const TQuickFont& Settled(uint8_t Parts) const;

    std::string FName = "arial";
    int32_t FColor = -1;  // -1: unset, the control's own font colour applies
    std::u16string FFileName;
    std::string FRequestedFile;
    TPending FPending;
};

// ---- module state and operations ------------------------------------------------------------------

// Reads the system's fonts into the lists below once per start-up, on the first use of any of them
// or of a font waiting for them (reading the font configuration takes tens of milliseconds, too
// long for a host loading the plugin or making an instance). Safe to reach from two threads at
// once: the second waits for the first's reading. Nothing before InitQuickFonts or after
// FinalizeQuickFonts.
void ResolveQuickFonts();
// How many times the process has read the system's fonts into the module; for tests that start-
// up, making an instance and the audio path leave them unread.
uint32_t QuickFontResolutions();

// A list of the module that the system's fonts fill: every access, read or write, first makes
// sure they are read, so that no caller sees the list before it is filled. Used as the vector it
// holds.
template <class T>
class TResolvedList {
public:
    using TItems = std::vector<T>;
    using value_type = T;
    using size_type = typename TItems::size_type;
    using iterator = typename TItems::iterator;
    using const_iterator = typename TItems::const_iterator;

    TResolvedList() = default;
    TResolvedList(const TResolvedList&) = delete;
    TResolvedList& operator=(const TResolvedList&) = delete;
    TResolvedList& operator=(TItems Value) {
        Items() = std::move(Value);
        return *this;
    }
    TResolvedList& operator=(std::initializer_list<T> Value) {
        Items() = Value;
        return *this;
    }

    TItems& Items() {
        ResolveQuickFonts();
        return FItems;
    }
    const TItems& Items() const {
        ResolveQuickFonts();
        return FItems;
    }
    operator const TItems&() const { return Items(); }

    size_type size() const { return Items().size(); }
    bool empty() const { return Items().empty(); }
    T& operator[](size_type I) { return Items()[I]; }
    const T& operator[](size_type I) const { return Items()[I]; }
    T& at(size_type I) { return Items().at(I); }
    const T& at(size_type I) const { return Items().at(I); }
    T& front() { return Items().front(); }
    const T& front() const { return Items().front(); }
    T& back() { return Items().back(); }
    const T& back() const { return Items().back(); }
    iterator begin() { return Items().begin(); }
    iterator end() { return Items().end(); }
    const_iterator begin() const { return Items().begin(); }
    const_iterator end() const { return Items().end(); }
    void push_back(T Value) { Items().push_back(std::move(Value)); }
    void pop_back() { Items().pop_back(); }
    void clear() { Items().clear(); }

    // The list as it stands, without reading the fonts: for the reading itself and for start-up
    // and shut-down, which must not cause it.
    TItems& Unresolved() { return FItems; }

private:
    TItems FItems;
};

// Folders searched for font files, each with a trailing "/", in the order added.
extern TResolvedList<std::string> FontFolders;
// The alias fonts, owned; looked up by Name without regard to case.
extern TResolvedList<std::unique_ptr<TQuickFont>> FontAliases;
// The installed faces, from the system's installed-font list.
extern TResolvedList<TFontRecord> InstalledFonts;

// The cache library's entry points; null while it is not loaded. The thread-bank and animation-
// timer entries are stored for their users.
struct TFontCacheEntries {
    TFontCache_AcquireFont AcquireFont = nullptr;
    TFontCache_CleanUp CleanUp = nullptr;
    TFontCache_GetStats GetStats = nullptr;
    TAcquireSharedThreadBank AcquireSharedThreadBank = nullptr;
    TAcquireSharedAnimTimer AcquireSharedAnimTimer = nullptr;
};
extern TFontCacheEntries FontCache;

inline constexpr const char* FontCacheLibraryName = "QuickFontCache.dll";
inline constexpr const char* FontCacheMissingText = "QuickFontCache DLL not found!";
inline constexpr const char* FontCacheMissingCaption = "Failed to load QuickFontCache";

// Loads the cache library (whose animation timer must run from start-up) and installs the bitmap
// layer's text hooks; the font folders, the installed-font list and the alias table are read on
// their first use (ResolveQuickFonts). Once: later calls do nothing until FinalizeQuickFonts.
void InitQuickFonts();
// The same with another library name; tests use it to start without the cache library.
void InitQuickFontsWith(std::string_view CacheLibraryName);
// Frees the aliases, folders and installed-font list (read or not), removes the text hooks and
// unloads the library. Cache fonts still held by
// live TQuickFont objects are released first; those fonts acquire new ones on their next use.
void FinalizeQuickFonts();
bool QuickFontsInitialized();
bool FontCacheLoaded();

void AddFontFolder(std::string Folder);                // a trailing "/" is added when missing
int32_t FindAlias(std::string_view Name);              // index into FontAliases, or -1
void RegisterAlias(std::unique_ptr<TQuickFont> Font);  // replaces an alias of the same name
// Steps 3 and 4 of name resolution: ".ttf" for a name without extension, the first font folder
// for a name without folder, then the bare name in each folder from the last added to the first.
// Gives the first existing path, else the last one tried.
std::string ResolveFontFile(std::string Name);

// The installed-font records of the system's installed-font list entries.
std::vector<TFontRecord> ParseInstalledFonts(const std::vector<platform::TInstalledFontEntry>& Entries);
// 0 none, 1 exact, 2 nearest (File and FoundStyle set for 1 and 2).
int32_t LookupInstalledFont(const std::string& Face, uint8_t Style, std::string& File, uint8_t& FoundStyle);

}  // namespace uikit
