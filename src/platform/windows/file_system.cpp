#include "platform/file_system.h"

#include <windows.h>

#include <filesystem>
#include <optional>

#include "platform/windows/wide.h"

namespace spinwatch::platform {

namespace fs = std::filesystem;

void create_parent_directories(const std::string& path) {
  const fs::path parent = fs::path(windows::widen(path)).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
}

void touch(const std::string& path) {
  const std::wstring wide = windows::widen(path);
  if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // A directory opens only with backup semantics; its times are set as a file's.
    const HANDLE file = ::CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
      windows::fail(::GetLastError(), "cannot set the times of " + path);
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const BOOL ok = ::SetFileTime(file, nullptr, &now, &now);
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (!ok) windows::fail(error, "cannot set the times of " + path);
    return;
  }
  // OPEN_ALWAYS, not CREATE_ALWAYS: should the file appear meanwhile, it stays as it is.
  const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) windows::fail(::GetLastError(), "cannot create " + path);
  ::CloseHandle(file);
}

namespace {

// What a file's handle says of it when `path` names a regular file, following
// links; nothing otherwise. Opened rather than asked about by name, which would
// describe a link itself.
std::optional<BY_HANDLE_FILE_INFORMATION> regular_file_information(const std::string& path) {
  const HANDLE file = ::CreateFileW(windows::widen(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool regular = ::GetFileType(file) == FILE_TYPE_DISK &&
                       ::GetFileInformationByHandle(file, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  ::CloseHandle(file);
  if (!regular) return std::nullopt;
  return info;
}

}  // namespace

bool is_regular_file(const std::string& path) { return regular_file_information(path).has_value(); }

bool is_empty_regular_file(const std::string& path) {
  const auto info = regular_file_information(path);
  return info && info->nFileSizeHigh == 0 && info->nFileSizeLow == 0;
}

}  // namespace spinwatch::platform
