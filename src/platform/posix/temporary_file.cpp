/*
 * Creates a file under a random name in an open directory, and removes that name on destruction
 * unless moved() was called. Failure to create throws, while writing and closing return the error
 * for the caller to check.
 */
#include "platform/posix/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <system_error>

namespace spinwatch::platform {
namespace {

// As often as the C library's own temporary-file functions try.
constexpr int kAttempts = 100;

// ".spinwatch-" and eleven letters or digits: 64 random bits, and 22 bytes
// whatever the length of the file's own name.
std::string random_name() {
  static constexpr char kAlphabet[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  static std::random_device source;
  std::uint64_t bits = (std::uint64_t{source()} << 32) | source();
  std::string name = ".spinwatch-";
  // 62^11 exceeds 2^64, so eleven digits hold every value of `bits` and different values give
  // different names.
  for (int i = 0; i < 11; ++i) {
    name += kAlphabet[bits % 62];
    bits /= 62;
  }
  return name;
}

}  // namespace

TemporaryFile::TemporaryFile(int directory, unsigned mode) : directory_(directory) {
  int error = EEXIST;
  // Only a name already taken is worth another try; any other error ends the loop.
  for (int attempt = 0; attempt < kAttempts && error == EEXIST; ++attempt) {
    name_ = random_name();
    fd_ = UniqueFd(::openat(directory_, name_.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            static_cast<mode_t>(mode)));
    if (fd_) return;
    error = errno;
  }
  name_.clear();
  throw std::system_error(error, std::generic_category(), "cannot make a temporary file");
}

TemporaryFile::~TemporaryFile() {
  fd_.reset();
  if (!moved_ && !name_.empty()) ::unlinkat(directory_, name_.c_str(), 0);
}

int TemporaryFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // After a short write the rest goes next: 4 of 10 bytes taken leaves 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Ownership is given up first, so the destructor does not close the same number again, even if
// this close fails.
int TemporaryFile::close() { return ::close(fd_.release()) == 0 ? 0 : errno; }

}  // namespace spinwatch::platform
