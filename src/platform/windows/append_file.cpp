/*
 * Appends bytes to a file, creating it even when the contents are empty; a scoped handle closes it
 * however the function is left.
 */
#include "platform/append_file.h"

#include <windows.h>

#include <algorithm>

#include <fmt/format.h>

#include "platform/windows/wide.h"

namespace spinwatch::platform {
namespace {

// Closes the file when it goes.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so a failed open leaves
    // nothing to close.
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

void append_to_file(const std::string& path, std::string_view contents) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end.
  const FileHandle file(::CreateFileW(windows::widen(path).c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    windows::fail(::GetLastError(), fmt::format("cannot open {} to append to it", path));
  }
  while (!contents.empty()) {
    // WriteFile takes a 32-bit count, which a larger size would overflow: 3 GiB goes out as three
    // chunks of 1 GiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file.get(), contents.data(), chunk, &written, nullptr)) {
      windows::fail(::GetLastError(), fmt::format("cannot append to {}", path));
    }
    // Advances by the count really written, so a short write resumes at the first byte left.
    contents.remove_prefix(written);
  }
}

}  // namespace spinwatch::platform
