#include "platform/home_directory.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace spinwatch::platform {

// %USERPROFILE%, as the shells of Windows take `~`; else the folder that
// %HOMEDRIVE% and %HOMEPATH% name together.
std::optional<std::string> home_directory() {
  const auto variable = [](const wchar_t* name) -> std::optional<std::wstring> {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    if (length == 0 || length >= size) return std::nullopt;
    value.resize(length);
    return value;
  };
  if (const auto profile = variable(L"USERPROFILE")) return windows::narrow(*profile);
  const auto drive = variable(L"HOMEDRIVE"), path = variable(L"HOMEPATH");
  if (drive && path) return windows::narrow(*drive + *path);
  return std::nullopt;
}

}  // namespace spinwatch::platform

namespace spinwatch::platform {

std::string expand_environment(const std::string& text) {
  const std::wstring wide = windows::widen(text);
  for (DWORD size = static_cast<DWORD>(wide.size()) + 1;;) {
    std::wstring expanded(size, L'\0');
    const DWORD needed = ::ExpandEnvironmentStringsW(wide.c_str(), expanded.data(), size);
    if (needed == 0) return text;
    if (needed <= size) {
      expanded.resize(needed - 1);  // the count holds the terminating NUL
      return windows::narrow(expanded);
    }
    size = needed;
  }
}

}  // namespace spinwatch::platform
