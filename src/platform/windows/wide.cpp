/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into messages and
 * exceptions. fail() throws a std::system_error whose category gets its text from error_text().
 * That asks the system first and falls back to known_text() when the system has no message.
 */
#include "platform/windows/wide.h"

#include <windows.h>
#include <winsock2.h>

#include <system_error>

namespace spinwatch::platform::windows {

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  // The first call only measures and the second fills. With an explicit length no terminator is
  // counted: the two bytes of "é" give a size of 1. Flags of 0 let malformed UTF-8 through as
  // U+FFFD.
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  // For CP_UTF8 the last two arguments must be null, or the call fails.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
  return bytes;
}

namespace {

// Windows' own texts for the socket errors that opening a port meets, for a
// system whose message table lacks them (Wine's).
std::string known_text(unsigned long code) {
  switch (code) {
    case WSAEADDRINUSE:
      return "Only one usage of each socket address (protocol/network address/port) is normally "
             "permitted";
    case WSAEACCES:
      return "An attempt was made to access a socket in a way forbidden by its access permissions";
    case WSAEADDRNOTAVAIL:
      return "The requested address is not valid in its context";
    default:
      return "error " + std::to_string(code);
  }
}

}  // namespace

std::string error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, hence the pointer's own address as argument and LocalFree()
  // after the copy. Inserts such as %1 stay as written, since no arguments are supplied.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return known_text(code);
  std::wstring text(buffer, length);
  ::LocalFree(buffer);
  // "Access is denied.\r\n" becomes "Access is denied", in line with known_text(), whose texts
  // have no full stop.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.' ||
                           text.back() == L' '))
    text.pop_back();
  return narrow(text);
}

namespace {

// std::system_category() on MinGW takes the text from the C library, which
// knows few Windows codes; this one asks the system.
class WindowsCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int code) const override {
    return error_text(static_cast<unsigned long>(code));
  }
};

}  // namespace

[[noreturn]] void fail(unsigned long code, const std::string& what) {
  // An error_code keeps only a pointer to its category, so the category must outlive every
  // exception thrown here.
  static const WindowsCategory category;
  throw std::system_error(static_cast<int>(code), category, what);
}

}  // namespace spinwatch::platform::windows
