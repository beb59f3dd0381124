/*
 * Runs the overlay's HTTP server: the constructor opens the listening socket, start() begins to
 * accept and runs io_ on a thread, and accepted sockets go to hub_. Once that thread runs,
 * publish() and stop() reach the hub by posting to io_, so the hub's state needs no lock. stop()
 * has the server thread close everything and then joins it.
 */
#include "output/overlay/web_server.h"

#include <fmt/format.h>

#include <iostream>
#include <utility>

#include "output/overlay/content_type.h"
#include "platform/close_on_exec.h"

namespace spinwatch::output::overlay {
namespace {

// An IPv6 address holds colons itself, so it is bracketed to keep the port apart: "::1" and 8080
// give "[::1]:8080".
std::string host_port(const std::string& host, std::int64_t port) {
  return host.find(':') == std::string::npos ? fmt::format("{}:{}", host, port)
                                             : fmt::format("[{}]:{}", host, port);
}

std::optional<std::string> output_type(const WebServerOptions& options) {
  if (!options.output_file || options.output_file->empty()) return std::nullopt;
  return content_type_for(*options.output_file, options.output_from_template);
}

}  // namespace

// Members are initialised in the order they are declared, hub_ before host_: the host is copied
// for AllowedHosts first and moved from last.
WebServer::WebServer(WebServerOptions options)
    : acceptor_(io_),
      retry_(io_),
      hub_(io_, output_type(options), std::move(options.output_text), AllowedHosts(options.host)),
      host_(std::move(options.host)) {
  const std::string where = host_port(host_, options.port);
  if (options.port < 0 || options.port > 65535) {
    throw WebBindError(
        fmt::format("Cannot open the browser overlay on {}: ports run from 0 to 65535", where));
  }
  std::error_code ec;
  const asio::ip::address address = asio::ip::make_address(host_, ec);
  if (ec) {
    throw WebBindError(fmt::format(
        "Cannot open the browser overlay on {}: '{}' is not an IP address; give one such as "
        "127.0.0.1 (this machine only) or 0.0.0.0 (every network)",
        where, host_));
  }
  const asio::ip::tcp::endpoint endpoint(address, static_cast<std::uint16_t>(options.port));
  // Each step runs only if those before it succeeded, so `ec` keeps the first failure for the
  // message. The rebind option has to be set before bind().
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) platform::close_on_exec(acceptor_.native_handle());
  if (!ec) platform::allow_quick_rebind(acceptor_.native_handle(), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::error_code ignored;
    acceptor_.close(ignored);
    throw WebBindError(
        fmt::format("Cannot open the browser overlay on {}: {}", where, ec.message()));
  }
  port_ = acceptor_.local_endpoint().port();
}

WebServer::~WebServer() { stop(); }

std::string WebServer::url() const { return fmt::format("http://{}/", host_port(host_, port_)); }

void WebServer::start() {
  if (thread_.joinable()) return;
  accept();
  thread_ = std::thread([this] {
    for (;;) {
      // After a handler throws, run() may be called again and goes on with what is queued; a
      // normal return ends the thread.
      try {
        io_.run();
        return;
      } catch (const std::exception& failure) {
        // One connection's fault must not end the overlay: report it and go on.
        std::cerr << "Browser overlay: " << failure.what() << std::endl;
      }
    }
  });
}

void WebServer::accept() {
  acceptor_.async_accept([this](std::error_code ec, asio::ip::tcp::socket socket) {
    // An accept that completed just before the close arrives without an error, which is what
    // is_open() catches.
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors, or the like: try again shortly rather than spin.
      retry_.expires_after(std::chrono::milliseconds(100));
      retry_.async_wait([this](std::error_code waited) {
        if (!waited) accept();
      });
      return;
    }
    platform::close_on_exec(socket.native_handle());
    hub_.open(std::move(socket));
    accept();
  });
}

void WebServer::publish(TrackUpdate update) {
  asio::post(io_,
             [this, update = std::move(update)]() mutable { hub_.add_track(std::move(update)); });
}

void WebServer::stop() {
  // Without start() no thread would run the post, so only the close at the end applies.
  if (thread_.joinable()) {
    asio::post(io_, [this] {
      std::error_code ignored;
      acceptor_.close(ignored);
      retry_.cancel();
      hub_.close_all();
      // What is left (aborted operations) is dropped with the io_context.
      io_.stop();
    });
    thread_.join();
  }
  std::error_code ignored;
  acceptor_.close(ignored);
}

}  // namespace spinwatch::output::overlay
