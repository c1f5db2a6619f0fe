#pragma once
// The system's installed fonts and the folders that hold them: the counterpart of the system's
// installed-fonts registry key and its fonts folder. Entries keep that key's form, so the fonts
// unit parses them as it would the key's values. Any thread; the answer is built anew per call.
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

}  // namespace platform
