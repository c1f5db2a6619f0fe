#pragma once
// The registry: the system's only configuration. Keys live in memory, process-wide; at start-up
// they are seeded from a text file in the registry-export format ("Windows Registry Editor
// Version 5.00"), found at RegistryDefaultFilePath() or at the path in $LUMETRA_REGISTRY.
// Key paths and value names match without regard to case, as on the original platform.
// Thread-safe (one internal mutex); never used on the audio thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Module.h"

namespace platform {

enum class THive { CurrentUser, LocalMachine };

// Key paths use backslashes and no hive prefix: "Software\Ormwell\Shared\Paths".
// The 32-bit view of the local machine is the key under "Software\WOW6432Node\", as regedit exports it.
LUMETRA_PLATFORM_API std::optional<int32_t> RegReadInteger(THive Hive, std::string_view Key, std::string_view Name);
// UTF-8.
LUMETRA_PLATFORM_API std::optional<std::string> RegReadString(THive Hive, std::string_view Key, std::string_view Name);
LUMETRA_PLATFORM_API void RegWriteInteger(THive Hive, std::string_view Key, std::string_view Name, int32_t Value);
LUMETRA_PLATFORM_API void RegWriteString(THive Hive, std::string_view Key, std::string_view Name,
                                         std::string_view Value);
LUMETRA_PLATFORM_API bool RegDeleteValue(THive Hive, std::string_view Key, std::string_view Name);
LUMETRA_PLATFORM_API void RegClear();  // every hive empty: tests and lumetra runs start from here

// Merges registry-export text into the registry. Returns false (and says why in Error) when the
// text is not in that format; lines it cannot read are skipped. UTF-8 (BOM optional) or UTF-16LE
// with its BOM, as regedit writes it. The whole import is applied under one lock.
LUMETRA_PLATFORM_API bool RegImportText(std::string_view Text, std::string* Error = nullptr);
LUMETRA_PLATFORM_API bool RegImportFile(const std::string& Path, std::string* Error = nullptr);

// $XDG_CONFIG_HOME/ormwell/registry.reg, or ~/.config/ormwell/registry.reg.
LUMETRA_PLATFORM_API std::string RegistryDefaultFilePath();
// Clears the registry and seeds it from $LUMETRA_REGISTRY, else from the default file when it
// exists. A missing file is not an error; false (with Error) only for a file that exists but is
// unreadable or not in the format.
LUMETRA_PLATFORM_API bool InitRegistry(std::string* Error = nullptr);

}  // namespace platform
