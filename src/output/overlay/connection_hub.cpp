/*
 * Keeps the server thread's sessions and fans each track out to the event streams among them.
 * open() puts a session in sessions_, which shares ownership, and then starts it; streaming() also
 * lists it in streams_ by bare pointer, and closed() takes it out of both. add_track() and a
 * repeating timer push shared text to the streams until close_all() stops them.
 */
#include "output/overlay/connection_hub.h"

#include <utility>
#include <vector>

#include "output/overlay/http_response.h"
#include "output/overlay/web_session.h"

namespace spinwatch::output::overlay {
namespace {

// Shared by every stream: a comment line, which event sources ignore.
const Pieces& keep_alive_text() {
  // The colon and the two line ends take 3 bytes, so 32765 blanks bring the whole to exactly
  // 32768.
  static const Pieces text{
      SharedText(":" + std::string(ConnectionHub::KEEP_ALIVE_BYTES - 3, ' ') + "\n\n")};
  return text;
}

}  // namespace

ConnectionHub::ConnectionHub(asio::io_context& io, std::optional<std::string> output_type,
                             std::shared_ptr<const std::string> output_text, AllowedHosts hosts)
    : keep_alive_timer_(io),
      now_(std::move(output_text)),
      output_type_(std::move(output_type)),
      hosts_(std::move(hosts)) {
  keep_alive();
}

void ConnectionHub::open(asio::ip::tcp::socket socket) {
  if (closing_) return;
  if (sessions_.size() >= MAX_CONNECTIONS) {
    // A fresh socket's buffer takes this short reply at once; nothing waits for it.
    static const std::string busy =
        error_response(503, "Too many connections to the overlay at once; try again shortly");
    std::error_code ignored;
    // Non-blocking, so that this write cannot hold up the server thread and its other clients.
    socket.non_blocking(true, ignored);
    socket.write_some(asio::buffer(busy), ignored);
    socket.shutdown(asio::socket_base::shutdown_both, ignored);
    return;
  }
  auto session = std::make_shared<WebSession>(std::move(socket), *this);
  // In the map before start(), so that a session that reports streaming() or closed() from within
  // start() is already known.
  sessions_.emplace(session.get(), session);
  session->start();
}

void ConnectionHub::add_track(TrackUpdate update) {
  now_.add(std::move(update));
  // Pushing may drop a client, which changes the set: go over a copy.
  std::vector<std::shared_ptr<WebSession>> streams;
  for (WebSession* stream : streams_) streams.push_back(sessions_.at(stream));
  for (const auto& stream : streams) stream->push(now_.event());
}

void ConnectionHub::close_all() {
  // Set before the cancel: a timer handler already queued with success still runs, and this flag
  // keeps it from rearming.
  closing_ = true;
  keep_alive_timer_.cancel();
  std::vector<std::shared_ptr<WebSession>> all;
  for (const auto& [key, session] : sessions_) all.push_back(session);
  for (const auto& session : all) session->close();
}

void ConnectionHub::streaming(WebSession& session) { streams_.insert(&session); }

void ConnectionHub::closed(WebSession& session) {
  streams_.erase(&session);
  sessions_.erase(&session);
}

void ConnectionHub::keep_alive() {
  keep_alive_timer_.expires_after(std::chrono::seconds(KEEP_ALIVE_SECONDS));
  keep_alive_timer_.async_wait([this](std::error_code ec) {
    if (ec || closing_) return;
    std::vector<std::shared_ptr<WebSession>> streams;
    for (WebSession* stream : streams_) streams.push_back(sessions_.at(stream));
    for (const auto& stream : streams) stream->keep_alive(keep_alive_text());
    keep_alive();
  });
}

}  // namespace spinwatch::output::overlay
