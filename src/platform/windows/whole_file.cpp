#include "platform/whole_file.h"

#include <windows.h>

#include <system_error>

#include "platform/windows/wide.h"

namespace spinwatch::platform {
namespace {

// Closes the file on every way out.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

[[noreturn]] void fail_with(std::errc error, const std::string& path) {
  throw std::system_error(std::make_error_code(error), "cannot read " + path);
}

}  // namespace

std::string read_file(const std::string& path, std::size_t max_size) {
  const std::wstring wide = windows::widen(path);
  // Without backup semantics a directory does not open, as it should not.
  const Handle file(::CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A folder is refused as "Access is denied", which sends the user to the
    // file's permissions: say what it is instead.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      fail_with(std::errc::is_a_directory, path);
    windows::fail(error, "cannot read " + path);
  }
  // A file on disk that is too large is refused unread.
  LARGE_INTEGER size{};
  if (::GetFileType(file.get()) == FILE_TYPE_DISK && ::GetFileSizeEx(file.get(), &size) &&
      static_cast<unsigned long long>(size.QuadPart) > max_size)
    fail_with(std::errc::file_too_large, path);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) {
      // A pipe's writer that has gone ends the text as an end of file does.
      const DWORD error = ::GetLastError();
      if (error == ERROR_BROKEN_PIPE) break;
      windows::fail(error, "cannot read " + path);
    }
    if (count == 0) break;
    if (count > max_size - bytes.size()) fail_with(std::errc::file_too_large, path);
    bytes.append(buffer, count);
  }
  return bytes;
}

std::optional<std::string> read_whole_file(const std::string& path, std::size_t max_size) {
  try {
    return read_file(path, max_size);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace spinwatch::platform
