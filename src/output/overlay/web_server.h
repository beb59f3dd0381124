#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <asio.hpp>

#include "output/overlay/connection_hub.h"
#include "output/overlay/now_playing.h"
#include "spinwatch/failure.h"
#include "spinwatch/listener_options.h"

namespace spinwatch::output::overlay {

struct WebServerOptions {
  std::string host = WEB_HOST;             // an IPv4 or IPv6 address to listen on
  std::int64_t port = 0;                   // 0 lets the system choose
  std::optional<std::string> output_file;  // its name gives /output's type; none: no /output
  bool output_from_template = false;       // a template makes the file's text, not the format
  // The output file's text until the first track.
  std::shared_ptr<const std::string> output_text = std::make_shared<const std::string>();
};

// The browser overlay's HTTP server. It runs on a thread of its own with its
// own io_context; publish() is the one way in from other threads (one post per
// track). Serves / (the overlay page), /now-playing.json, /events (server-sent
// events, the current track first) and /output (the output file's text).
class WebServer {
 public:
  // Opens and listens on the address (address reuse on, so that a restart
  // finds the port free although closed connections linger). Throws
  // WebBindError. Serves nothing before start().
  explicit WebServer(WebServerOptions options);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  std::uint16_t port() const { return port_; }
  // Where a browser finds the page, as http://HOST:PORT/.
  std::string url() const;

  // Starts the server thread.
  void start();
  // Hands a track to the server thread; callable from any thread.
  void publish(TrackUpdate update);
  // Closes every connection and the listening socket and waits for the
  // thread; a second call does nothing. The destructor calls it.
  void stop();

 private:
  void accept();

  asio::io_context io_;  // first in, last out: every object below uses it
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer retry_;
  ConnectionHub hub_;
  std::string host_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace spinwatch::output::overlay
