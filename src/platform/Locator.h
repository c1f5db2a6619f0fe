#pragma once
// The shared-library locator: finds the run-time libraries (and the shared component folder with
// the artwork) from their Windows names.
//
// Name rule: a Windows name "X.dll" is the 64-bit file "X_x64.dll", which on Linux is "X_x64.so"
// ("dsp_ippv2.dll" -> "dsp_ippv2_x64.so", "QuickFontCache.dll" -> "QuickFontCache_x64.so").
//
// Folders tried, first existing file wins:
//   1. value "Shared DLLs" of "Software\Ormwell\Shared\Paths", current user, then local machine
//      (32-bit view);
//   2. the folder of the file in value "Host Engine" of that key;
//   3. the host executable's folder;
//   4. the folder of the module that holds this code (the platform library), so a fresh build finds
//      its own libraries with no registry and no variable;
// each folder D as D itself and then D/../lib (bin/ and lib/ side by side, as in build/).
//   5. the bare name, searched only in the absolute folders of $LD_LIBRARY_PATH and the system's
//      library folders, never the working directory.
// Relative folders from the registry are ignored.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Module.h"
#include "platform/SharedLibrary.h"

namespace platform {

inline constexpr std::string_view SharedPathsKey = "Software\\Ormwell\\Shared\\Paths";

LUMETRA_PLATFORM_API std::string LinuxLibraryName(std::string_view WindowsName);
LUMETRA_PLATFORM_API std::vector<std::string> LocatorCandidates(std::string_view WindowsName);  // full paths, in order
LUMETRA_PLATFORM_API std::string LocateSharedFile(std::string_view WindowsName);                // "" when none exists
// Locates and loads; records the folder as the library search folder. nullptr when absent.
LUMETRA_PLATFORM_API TLibraryHandle LoadLocatedLibrary(std::string_view WindowsName, std::string* LoadedPath = nullptr);
LUMETRA_PLATFORM_API std::string LibrarySearchFolder();  // folder of the last library LoadLocatedLibrary loaded

}  // namespace platform
