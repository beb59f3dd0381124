#pragma once

// Headless Chromium driven over its DevTools pipe (file descriptors 3 and 4,
// one JSON message per NUL-terminated text), for tests that load the overlay
// page in a real browser. Every wait is bounded; the browser is ended by its
// pid when the object goes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace spinwatch::testing_support {

// The browser's program, or empty when none is installed.
inline std::string chromium_path() {
  for (const char* name : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (::access(name, X_OK) == 0) return name;
  return "";
}

class HeadlessBrowser {
 public:
  static constexpr std::chrono::seconds PATIENCE{60};

  explicit HeadlessBrowser(const std::string& program)
      : profile_(std::filesystem::temp_directory_path() /
                 ("spinwatch-chromium-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(profile_);
    std::filesystem::create_directories(profile_);
    int commands[2], replies[2];
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    const std::vector<std::string> argv = {program,
                                           "--headless",
                                           "--no-sandbox",
                                           "--disable-gpu",
                                           "--disable-quic",
                                           "--no-first-run",
                                           "--disable-background-networking",
                                           "--disable-component-update",
                                           "--disable-sync",
                                           "--user-data-dir=" + profile_.string(),
                                           "--remote-debugging-pipe",
                                           "about:blank"};
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // The browser reads commands on 3 and writes replies on 4; its chatter is dropped.
      // (Moved out of the way first: a pipe end may already sit on 3 or 4.)
      const int in = ::fcntl(commands[0], F_DUPFD, 10), out = ::fcntl(replies[1], F_DUPFD, 10);
      ::dup2(in, 3);
      ::dup2(out, 4);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::signal(SIGINT, SIG_DFL);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(commands[0]);
    ::close(replies[1]);
    to_browser_ = commands[1];
    from_browser_ = replies[0];
  }

  ~HeadlessBrowser() {
    ::close(to_browser_);
    ::close(from_browser_);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(profile_, ignored);
  }

  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  // Opens `url` in a new tab and attaches to it; false if the browser does
  // not answer.
  bool open(const std::string& url) {
    const auto target = call(R"("method":"Target.createTarget","params":{"url":")" + url + "\"}",
                             R"re("targetId":"([^"]+)")re");
    if (!target) return false;
    session_ = call(R"("method":"Target.attachToTarget","params":{"targetId":")" + *target +
                        R"(","flatten":true})",
                    R"re("sessionId":"([^"]+)")re");
    return session_.has_value();
  }

  // The page's visible text (innerText of its body), or none if the browser
  // does not answer.
  std::optional<std::string> page_text() {
    const auto encoded =
        call(R"("sessionId":")" + session_.value_or("") +
                 R"js(","method":"Runtime.evaluate","params":{"expression":)js"
                 R"js("encodeURIComponent(document.body ? document.body.innerText : '')",)js"
                 R"js("returnByValue":true})js",
             R"re("value":"([^"]*)")re");
    if (!encoded) return std::nullopt;
    return percent_decoded(*encoded);
  }

  // Polls the page's text until it holds every one of `pieces` (true) or
  // patience runs out (false). `last` keeps the text seen last.
  bool wait_for_text(const std::vector<std::string>& pieces, std::string& last) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto text = page_text()) {
        last = *text;
        bool all = true;
        for (const std::string& piece : pieces) all = all && text->find(piece) != std::string::npos;
        if (all) return true;
      }
      ::usleep(100'000);
    }
    return false;
  }

 private:
  // Sends one command and returns the first group of `pattern` in its reply.
  std::optional<std::string> call(const std::string& fields, const std::string& pattern) {
    const int id = ++last_id_;
    const std::string message = "{\"id\":" + std::to_string(id) + "," + fields + "}";
    if (::write(to_browser_, message.c_str(), message.size() + 1) !=
        static_cast<ssize_t>(message.size() + 1))
      return std::nullopt;
    const std::string marker = "{\"id\":" + std::to_string(id) + ",";
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (std::chrono::steady_clock::now() < deadline) {
      // Each message ends with a NUL; events in between are passed over.
      for (std::size_t end; (end = pending_.find('\0')) != std::string::npos;) {
        const std::string reply = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (!reply.starts_with(marker)) continue;
        std::smatch match;
        if (std::regex_search(reply, match, std::regex(pattern))) return match[1].str();
        return std::nullopt;
      }
      pollfd wait{from_browser_, POLLIN, 0};
      if (::poll(&wait, 1, 200) <= 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(from_browser_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
    return std::nullopt;
  }

  static std::string percent_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 2 < text.size()) {
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  }

  std::filesystem::path profile_;
  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  int last_id_ = 0;
  std::string pending_;
  std::optional<std::string> session_;
};

}  // namespace spinwatch::testing_support
