#pragma once
// Text inside the system is UTF-16; the host and the file system speak UTF-8.
// Malformed input (lone surrogates, invalid or overlong bytes) becomes U+FFFD, never a failure.
#include <string>
#include <string_view>

#include "platform/Module.h"

namespace platform {

LUMETRA_PLATFORM_API std::string Utf16ToUtf8(std::u16string_view Text);
LUMETRA_PLATFORM_API std::u16string Utf8ToUtf16(std::string_view Text, bool* HadInvalid = nullptr);

}  // namespace platform
