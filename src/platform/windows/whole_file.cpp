#include "platform/whole_file.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace spinwatch::platform {

std::optional<std::string> read_whole_file(const std::string& path, std::size_t max_size) {
  // Without backup semantics a directory does not open, as it should not.
  const HANDLE file = ::CreateFileW(windows::widen(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  // A file on disk that is too large is refused unread.
  LARGE_INTEGER size{};
  if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &size) &&
      static_cast<unsigned long long>(size.QuadPart) > max_size) {
    ::CloseHandle(file);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &count, nullptr)) {
      // A pipe's writer that has gone ends the text as an end of file does.
      ok = ::GetLastError() == ERROR_BROKEN_PIPE;
      break;
    }
    if (count == 0) break;
    if (count > max_size - bytes.size()) {
      ok = false;
      break;
    }
    bytes.append(buffer, count);
  }
  ::CloseHandle(file);
  if (!ok) return std::nullopt;
  return bytes;
}

}  // namespace spinwatch::platform
