#pragma once

#include <string>
#include <string_view>

namespace spinwatch::platform::windows {

// UTF-8 to the UTF-16 of Windows' wide-character calls, and back. All text in
// spinwatch is UTF-8; these meet the system's own at its calls.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// The text of a Windows error code (GetLastError(), WSAGetLastError()), as
// UTF-8, without the line end that the system appends.
std::string error_text(unsigned long code);

// Throws std::system_error with `code` (a Windows error) and `what`.
[[noreturn]] void fail(unsigned long code, const std::string& what);

}  // namespace spinwatch::platform::windows
