#pragma once
// Shared-library loading. Only full paths are loaded: a bare name is refused, so nothing is ever
// picked up from the current working directory (the locator searches by name itself).
#include <string>

namespace platform {

using TLibraryHandle = void*;

TLibraryHandle LoadSharedLibrary(const std::string& Path);   // nullptr on failure
void* LibrarySymbol(TLibraryHandle Library, const char* Name);  // nullptr when absent
void FreeSharedLibrary(TLibraryHandle Library);
std::string LastLibraryError();                               // of this thread's last failure
// Folder of the module (executable or shared library) that holds Address.
std::string ModuleDirectoryOf(const void* Address);
std::string ExecutableDirectory();

}  // namespace platform
