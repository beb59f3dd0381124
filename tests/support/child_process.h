#pragma once

// Runs a program as a child with pipes for its standard input, output and
// error, for tests that drive the real executable. Every wait is bounded; the
// child is killed (by its pid) if it outlives the test.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace spinwatch::testing_support {

// How soon Ctrl-C must end the program, whatever it is doing: half a second
// on a quiet machine, with room for a machine loaded by parallel builds.
inline constexpr std::chrono::milliseconds CTRL_C_PATIENCE{2000};

class ChildProcess {
 public:
  static constexpr std::chrono::seconds PATIENCE{30};

  // `user`, when given, is the user and group id the child runs as (the test
  // must be root for that).
  explicit ChildProcess(const std::vector<std::string>& argv, const std::string& directory = ".",
                        std::optional<unsigned> user = std::nullopt) {
    ::signal(SIGPIPE, SIG_IGN);  // a child that has ended must not take the test with it
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::signal(SIGINT, SIG_DFL);
      if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0))
        ::_exit(126);
      if (::chdir(directory.c_str()) == 0) ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }

  ~ChildProcess() {
    close_input();
    if (status_ == RUNNING) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  void send(const std::string& text) {
    if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("write to the child failed");
  }

  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  void interrupt() { ::kill(pid_, SIGINT); }
  void terminate() { ::kill(pid_, SIGTERM); }

  // Closes our end of the child's standard output: its writes fail from now on.
  void close_output() {
    if (out_ended_) return;
    ::close(out_);
    out_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // keeps the reads below harmless
    out_ended_ = true;
  }

  // True when the child ends within `limit`, waiting without reading its
  // output (so that a child blocked on a full pipe stays blocked).
  bool ends_within(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (status_ == RUNNING) {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      ::usleep(5'000);
    }
    return true;
  }

  // Reads until standard output holds `text` (true), or the child's output
  // ends or patience runs out (false).
  bool wait_for_output(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (out_text_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !read_some(100)) return false;
    }
    return true;
  }

  // The same for standard error.
  bool wait_for_error(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (err_text_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !read_some(100)) return false;
    }
    return true;
  }

  // Waits for the child to end and returns its exit status; -1 if it had to be
  // killed or ended by a signal.
  int wait_exit() {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (status_ == RUNNING) {
      int raw = 0;
      const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
      if (done == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      } else if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        status_ = -1;
      } else {
        read_some(50);
      }
    }
    while (read_some(0)) {
    }
    return status_;
  }

  pid_t pid() const { return pid_; }
  const std::string& out() const { return out_text_; }
  const std::string& err() const { return err_text_; }

 private:
  static constexpr int RUNNING = -2;

  // Takes what is there on either output; false once both have ended.
  bool read_some(int timeout_ms) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, timeout_ms) < 0) return true;
    bool open = false;
    for (int i = 0; i < 2; ++i) {
      std::string& into = i == 0 ? out_text_ : err_text_;
      bool& ended = i == 0 ? out_ended_ : err_ended_;
      if (!ended && (fds[i].revents & (POLLIN | POLLHUP))) {
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0)
          into.append(buffer, static_cast<std::size_t>(n));
        else
          ended = true;
      }
      open = open || !ended;
    }
    return open;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  bool out_ended_ = false, err_ended_ = false;
  int status_ = RUNNING;
  std::string out_text_, err_text_;
};

}  // namespace spinwatch::testing_support
