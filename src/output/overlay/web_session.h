#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <asio.hpp>

#include "output/overlay/now_playing.h"

namespace spinwatch::output::overlay {

class ConnectionHub;

// One browser connection, on the server thread only: reads one request head
// (at most MAX_HEAD bytes, within a deadline), then either sends one reply and
// closes, or becomes an event stream that sends what the hub pushes. What an
// event stream holds unsent is bounded: a small kernel send buffer and at most
// MAX_QUEUED texts. Every operation holds the session alive through
// shared_from_this().
class WebSession : public std::enable_shared_from_this<WebSession> {
 public:
  // Unsent events an event stream may hold; one more drops the client. A
  // newer event replaces those that have not begun, so only a client that
  // takes nothing comes near it (and the stuck-client deadline drops it first).
  static constexpr std::size_t MAX_QUEUED = 32;
  // Seconds a client may take nothing of what waits for it, a reply or an
  // event stream, before it is dropped (a browser reconnects by itself).
  static constexpr int STUCK_SECONDS = 5;

  WebSession(asio::ip::tcp::socket socket, ConnectionHub& hub);
  WebSession(const WebSession&) = delete;
  WebSession& operator=(const WebSession&) = delete;

  void start();
  // Queues an event for an event stream; drops the client when it is too far
  // behind. Does nothing before the stream has begun or after closing.
  void push(const Pieces& event);
  // Sends a comment on an idle event stream, so that a client that stopped
  // reading fills its buffers and one that vanished is noticed; a stream with
  // something to send gets none.
  void keep_alive(const Pieces& comment);
  // Closes the socket and leaves the hub; a second call does nothing.
  void close();

 private:
  void read_head();
  void answer(std::string_view head);
  void reply(std::string head, Pieces body);
  void send_reply();
  // What an event stream sends: the response head (and comments) that are
  // always sent, and events that each hold the whole state (a newer one
  // replaces those not begun).
  enum class Kind { head, state };
  void enqueue(const Pieces& event, Kind kind);
  void begin_stream();
  void flush();
  void linger();
  void drain();
  void arm_deadline(int seconds);

  asio::ip::tcp::socket socket_;
  asio::steady_timer deadline_;
  ConnectionHub& hub_;
  std::array<char, 1024> chunk_{};
  std::string received_;
  std::string head_out_;
  Pieces body_;
  struct Queued {
    SharedText text;
    Kind kind;
    bool ends_event;  // the last piece of an event
  };
  std::deque<Queued> queue_;
  std::size_t queued_events_ = 0;
  bool begun_ = false;                // some of the queue's first event has gone out
  bool stuck_clock_running_ = false;  // the deadline for taking something is armed
  std::vector<asio::const_buffer> gather_;
  std::size_t sent_ = 0;  // bytes of the queue's first piece already written
  bool waiting_ = false;  // for the socket to take more
  bool streaming_ = false;
  bool closed_ = false;
};

}  // namespace spinwatch::output::overlay
