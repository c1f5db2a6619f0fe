#pragma once
// The system's installed fonts and the folders that hold them: the counterpart of the system's
// installed-fonts registry key and its fonts folder. Entries keep that key's form, so the fonts
// unit parses them as it would the key's values. Any thread; the answer is built anew per call,
// from one reading of the font configuration per call or per TFontConfigScope.
#include <string>
#include <vector>

#include "platform/Module.h"

namespace platform {

// One installed font file as the installed-fonts key lists it: Name is the value name, the faces
// the file holds separated by " & " with the marker " (TrueType)" (.ttf, .ttc) or " (OpenType)"
// (.otf) after them, no marker for other formats; File is the file's full path.
struct TInstalledFontEntry {
    std::string Name;
    std::string File;
};

// Every installed font file, in a stable order (by path), then an entry for each well-known face
// name that the system replaces by a metric-compatible installed face ("Arial" by "Liberation
// Sans" and so on), naming the replacement's file. Empty when the font system cannot be read.
LUMETRA_PLATFORM_API std::vector<TInstalledFontEntry> InstalledFontEntries();

// The folders that hold installed font files, each with a trailing "/", in path order; empty when
// the font system cannot be read.
LUMETRA_PLATFORM_API std::vector<std::string> SystemFontFolders();

// While one lives, the calls below on its thread share one reading of the font configuration
// (reading it takes milliseconds) instead of reading it each. Scopes on one thread nest: the
// outermost reads and frees it.
class LUMETRA_PLATFORM_API TFontConfigScope {
public:
    TFontConfigScope();
    ~TFontConfigScope();
    TFontConfigScope(const TFontConfigScope&) = delete;
    TFontConfigScope& operator=(const TFontConfigScope&) = delete;

private:
    void* Config = nullptr;  // the reading this scope made and frees; null when an outer one did
};

// The kind of face a font file that is not installed was, for choosing a stand-in of that kind.
enum class TFontKind { Sans, Monospaced, Symbol };

struct TFontKindRequest {
    std::string Face;  // the missing face's name, for the configuration's own replacements
    TFontKind Kind;
};

// For each request, the installed font file (face 0 of a .ttf, .ttc or .otf) that the font system
// ranks closest to Face among the installed faces of its kind: for Sans any proportional face, for
// Monospaced a fixed-pitch one, for Symbol one with a symbol encoding or one the configuration
// binds to the face "Symbol". An empty string where no installed face is of that kind. One reading
// of the font configuration serves every request.
LUMETRA_PLATFORM_API std::vector<std::string> MatchFontsByKind(const std::vector<TFontKindRequest>& Requests);

}  // namespace platform
