#include "platform/atomic_file.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "platform/windows/wide.h"

namespace spinwatch::platform {
namespace {

constexpr int kMaxNameAttempts = 100;
// A reader that holds the file open without sharing its deletion (many do, for
// a moment) makes the replacement fail: it is tried again for this long, then
// the file is written in place.
constexpr int kBusyRetries = 20;
constexpr DWORD kBusyWaitMs = 25;

using windows::fail;
using windows::widen;

// The errors of a file that another program has open without sharing what
// the call needs.
bool is_held(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED;
}

// The file that `path` leads to once links are followed; `path` itself when
// it is no link or names nothing yet.
std::wstring resolve_links(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return path;
  const HANDLE file =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::wstring final(MAX_PATH, L'\0');
  DWORD size = ::GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
  if (size >= final.size()) {
    final.resize(size + 1);
    size = ::GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
  }
  ::CloseHandle(file);
  if (size == 0 || size >= final.size()) return path;
  final.resize(size);
  return final;
}

std::wstring parent_of(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return L".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::wstring name_of(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The temporary file, in the target's directory: closed, and deleted unless
// it took the target's name.
class TemporaryFile {
 public:
  TemporaryFile(const std::wstring& target, const std::string& shown) {
    const std::wstring stem = parent_of(target) + L"\\." + name_of(target) + L"." +
                              std::to_wstring(::GetCurrentProcessId()) + L".";
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
      path_ = stem + std::to_wstring(counter_++) + L".tmp";
      handle_ = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) return;
      if (::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    fail(::GetLastError(), fmt::format("cannot create a temporary file to write {}", shown));
  }

  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  ~TemporaryFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    if (!moved_) ::DeleteFileW(path_.c_str());
  }

  void write_all(std::string_view contents, const std::string& shown) {
    while (!contents.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1 << 30));
      DWORD written = 0;
      if (!::WriteFile(handle_, contents.data(), chunk, &written, nullptr))
        fail(::GetLastError(), fmt::format("cannot write {}", shown));
      contents.remove_prefix(written);
    }
  }

  // Gives the temporary file the target's name: ERROR_SUCCESS, or the error
  // that remains once a file held by another program has been waited for.
  DWORD move_to(const std::wstring& target, const std::string& shown) {
    // Closed first: a failing close can mean lost data.
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) fail(::GetLastError(), fmt::format("cannot write {}", shown));
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt <= kBusyRetries; ++attempt) {
      // ReplaceFileW keeps the old file's permissions and attributes; it needs
      // an old file, and some file systems lack it: a rename does the rest.
      if (::ReplaceFileW(target.c_str(), path_.c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                         nullptr) ||
          ::MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        moved_ = true;
        return ERROR_SUCCESS;
      }
      error = ::GetLastError();
      if (!is_held(error)) break;
      // A directory in the file's place never goes away by waiting.
      const DWORD attributes = ::GetFileAttributesW(target.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
      ::Sleep(kBusyWaitMs);
    }
    return error;
  }

 private:
  static inline unsigned counter_ = 0;
  std::wstring path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool moved_ = false;
};

// What is at `target` already, as the choice between replacing and writing in
// place needs it: nothing, a file to replace, or something to write into.
enum class Existing { nothing, replaceable, in_place, directory };

Existing look_at(const std::wstring& target) {
  const HANDLE file =
      ::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Existing::nothing;
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD type = ::GetFileType(file);
  const bool known = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  // A device (NUL, CON) or a pipe; a file with a second name, which is to
  // show the new text too.
  if (type != FILE_TYPE_DISK || !known) return Existing::in_place;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Existing::directory;
  return info.nNumberOfLinks > 1 ? Existing::in_place : Existing::replaceable;
}

void write_in_place(const std::wstring& target, std::string_view contents,
                    const std::string& shown) {
  const HANDLE file =
      ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail(::GetLastError(), fmt::format("cannot write {}", shown));
  DWORD error = ERROR_SUCCESS;
  if (::GetFileType(file) == FILE_TYPE_DISK && !::SetEndOfFile(file)) error = ::GetLastError();
  while (error == ERROR_SUCCESS && !contents.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1 << 30));
    if (!::WriteFile(file, contents.data(), chunk, &written, nullptr)) error = ::GetLastError();
    contents.remove_prefix(written);
  }
  if (!::CloseHandle(file) && error == ERROR_SUCCESS) error = ::GetLastError();
  if (error != ERROR_SUCCESS) fail(error, fmt::format("cannot write {}", shown));
}

}  // namespace

void rewrite_file(const std::string& path, std::string_view contents) {
  const std::wstring target = resolve_links(widen(path));
  switch (look_at(target)) {
    case Existing::directory:
      // Windows itself refuses to rename over a directory; Wine would remove
      // an empty one, so ask first.
      fail(ERROR_ACCESS_DENIED, fmt::format("cannot replace {}, a directory", path));
    case Existing::in_place:
      return write_in_place(target, contents, path);
    case Existing::nothing:
    case Existing::replaceable:
      break;
  }
  DWORD error = ERROR_SUCCESS;
  {
    TemporaryFile temporary(target, path);
    temporary.write_all(contents, path);
    error = temporary.move_to(target, path);
  }
  if (error == ERROR_SUCCESS) return;
  // A program that keeps the file open without letting it be replaced (a
  // cmd redirection, a reader that shares no deletion) may still let it be
  // written: the text goes in place then, where a reader can catch it half
  // written, which beats losing the track.
  if (is_held(error) && look_at(target) == Existing::replaceable) {
    try {
      return write_in_place(target, contents, path);
    } catch (const std::system_error&) {
      // The holder shares no writing either: the replacement's failure says why.
    }
  }
  fail(error, fmt::format("cannot replace {}", path));
}

// Windows has no directories that everyone may write and only owners may
// delete from, where a link could be planted: nothing to refuse.
void refuse_planted_link(const std::string&) {}

}  // namespace spinwatch::platform
