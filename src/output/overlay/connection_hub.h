#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <asio.hpp>

#include "output/overlay/allowed_hosts.h"
#include "output/overlay/now_playing.h"

namespace spinwatch::output::overlay {

class WebSession;

// The server thread's state: the open sessions, the event streams among them,
// and what they serve. Used on the server thread only.
class ConnectionHub {
 public:
  // Connections served at once; a further one gets 503 and is closed.
  static constexpr std::size_t MAX_CONNECTIONS = 64;
  // A comment line of KEEP_ALIVE_BYTES on every idle event stream each
  // second. Events are small, and what a client's system buffers (about
  // 128 KiB) counts as taken: without this a client that stops reading would
  // never hold anything up. With it, one that stops fills those buffers within
  // seconds and is dropped like any stuck client; one that reads takes
  // 32 KiB a second more, and a peer that vanished is noticed.
  static constexpr int KEEP_ALIVE_SECONDS = 1;
  static constexpr std::size_t KEEP_ALIVE_BYTES = 32 * 1024;

  // `output_type`: the content type of /output, or none when there is no
  // output file; `output_text`: what /output serves until the first track;
  // `hosts`: the Host values that requests may carry.
  ConnectionHub(asio::io_context& io, std::optional<std::string> output_type,
                std::shared_ptr<const std::string> output_text, AllowedHosts hosts);

  // Starts a session for an accepted socket, or refuses it over the limit.
  void open(asio::ip::tcp::socket socket);
  // Takes a track from the writer and sends its event to every stream.
  void add_track(TrackUpdate update);
  // Closes every session and stops the keep-alive.
  void close_all();

  // For sessions.
  const NowPlaying& now() const { return now_; }
  const std::optional<std::string>& output_type() const { return output_type_; }
  const AllowedHosts& hosts() const { return hosts_; }
  void streaming(WebSession& session);
  void closed(WebSession& session);

 private:
  void keep_alive();

  asio::steady_timer keep_alive_timer_;
  NowPlaying now_;
  std::optional<std::string> output_type_;
  AllowedHosts hosts_;
  std::unordered_map<WebSession*, std::shared_ptr<WebSession>> sessions_;
  std::unordered_set<WebSession*> streams_;
  bool closing_ = false;
};

}  // namespace spinwatch::output::overlay
