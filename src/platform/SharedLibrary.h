#pragma once
// Shared-library loading. Only absolute paths are loaded: a bare name or a relative path is
// refused, so nothing is ever picked up from the current working directory (the locator searches
// by name itself). Any thread; never the audio thread.
#include <string>
#include <vector>

#include "platform/Module.h"

namespace platform {

using TLibraryHandle = void*;

LUMETRA_PLATFORM_API TLibraryHandle LoadSharedLibrary(const std::string& Path);      // nullptr on failure
LUMETRA_PLATFORM_API void* LibrarySymbol(TLibraryHandle Library, const char* Name);  // nullptr when absent
LUMETRA_PLATFORM_API void FreeSharedLibrary(TLibraryHandle Library);
LUMETRA_PLATFORM_API std::string LastLibraryError();  // of this thread's last failure
// Folder of the module (executable or shared library) that holds Address; "" when none does.
LUMETRA_PLATFORM_API std::string ModuleDirectoryOf(const void* Address);
LUMETRA_PLATFORM_API std::string ExecutableDirectory();  // "" when unknown

// What the locator asks of the backend.
LUMETRA_PLATFORM_API bool IsExistingFile(const std::string& Path);  // a regular file, links followed
// The loader's own search folders: those of $LD_LIBRARY_PATH in order, then the system's. Entries
// are as found (possibly relative or empty); the locator keeps only absolute ones.
LUMETRA_PLATFORM_API std::vector<std::string> LoaderSearchFolders();
LUMETRA_PLATFORM_API void SetLastLibraryError(std::string Text);  // this thread's; read back by LastLibraryError

}  // namespace platform
