#pragma once
// Where the kit's artwork fonts are: the shared component folder's "Artwork/Fonts". The shared
// component folder is the one the run-time libraries are found in (see Locator.h), so a build
// tree's fonts sit in build/lib/Artwork/Fonts and an installation's beside its libraries.
// Any thread; reads the registry through the locator.
#include <string>
#include <string_view>

#include "platform/Module.h"

namespace platform {

inline constexpr std::string_view GlyphFontFileName = "OWGlyphsEx.owfont";
inline constexpr std::string_view CursorFontFileName = "OWCursors.owfont";

// The folder with a trailing '/', lexically normalised; "" when no run-time library is found.
LUMETRA_PLATFORM_API std::string ArtworkFontFolder();
// ArtworkFontFolder() + FileName when that file exists, else "".
LUMETRA_PLATFORM_API std::string ArtworkFontFile(std::string_view FileName);

}  // namespace platform
