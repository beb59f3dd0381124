#pragma once

#include <string>
#include <string_view>

#include "platform/posix/unique_fd.h"

namespace spinwatch::platform {

// A new, empty file in an open directory, under a short name that nobody can
// guess (so that no one can take it first, or have it be a link), made only if
// no file of that name exists. Its name is removed when it goes unless it was
// moved away (moved()). POSIX only.
class TemporaryFile {
 public:
  // `directory` is a directory descriptor; it must outlive the file. `mode`
  // goes through the umask. Throws std::system_error with the last attempt's
  // error when no file can be made.
  TemporaryFile(int directory, unsigned mode);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }

  // Writes all of `bytes`, retrying short writes. Returns 0, or the error.
  int write_all(std::string_view bytes);
  // Closes the file. Returns 0, or the error: a failing close can mean lost data.
  int close();
  // The name no longer holds this file: leave it alone on the way out.
  void moved() { moved_ = true; }

 private:
  int directory_;
  std::string name_;
  UniqueFd fd_;
  bool moved_ = false;
};

}  // namespace spinwatch::platform
