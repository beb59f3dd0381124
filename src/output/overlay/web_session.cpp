#include "output/overlay/web_session.h"

#include <algorithm>
#include <utility>

#include "output/overlay/connection_hub.h"
#include "output/overlay/http_request.h"
#include "output/overlay/http_response.h"
#include "output/overlay/overlay_page.h"

namespace spinwatch::output::overlay {
namespace {

constexpr int HEAD_SECONDS = 10;   // for the request head to arrive
constexpr int LINGER_SECONDS = 2;  // for the peer to close after the reply
constexpr std::size_t MAX_GATHER = 16;
constexpr int STREAM_SEND_BUFFER = 8 * 1024;

// The start of every event stream; the browser retries this long after a drop.
const Pieces& stream_start() {
  static const Pieces text{
      SharedText(response_head(200, "text/event-stream", std::nullopt) + "retry: 2000\n\n")};
  return text;
}

}  // namespace

WebSession::WebSession(asio::ip::tcp::socket socket, ConnectionHub& hub)
    : socket_(std::move(socket)), deadline_(socket_.get_executor()), hub_(hub) {}

void WebSession::start() {
  arm_deadline(HEAD_SECONDS);
  read_head();
}

void WebSession::arm_deadline(int seconds) {
  deadline_.expires_after(std::chrono::seconds(seconds));
  deadline_.async_wait([self = shared_from_this()](std::error_code ec) {
    if (!ec) self->close();
  });
}

void WebSession::read_head() {
  socket_.async_read_some(
      asio::buffer(chunk_), [self = shared_from_this()](std::error_code ec, std::size_t n) {
        if (ec) return self->close();
        self->received_.append(self->chunk_.data(), n);
        if (!may_begin_request(self->received_))
          return self->reply(error_response(400, REQUEST_LINE_HELP), Pieces());
        const std::size_t end = head_end(self->received_);
        if (end != std::string::npos && end <= MAX_HEAD)
          return self->answer(std::string_view(self->received_).substr(0, end));
        if (self->received_.size() >= MAX_HEAD) {
          return self->reply(
              error_response(431, "Request head too large: at most 8192 bytes are read"), Pieces());
        }
        self->read_head();
      });
}

void WebSession::answer(std::string_view head) {
  Request request;
  try {
    request = parse_request(head);
    if (!hub_.hosts().allows(host_of(head))) {
      throw BadRequest(403,
                       "Forbidden: this overlay answers requests for localhost, 127.0.0.1, [::1] "
                       "and the address it listens on only");
    }
  } catch (const BadRequest& refused) {
    return reply(error_response(refused.status(), refused.what()), Pieces());
  }
  auto with_body = [&](std::string_view type, Pieces body) {
    std::string head_text = response_head(200, type, size_of(body));
    if (request.head_only) body.clear();
    reply(std::move(head_text), std::move(body));
  };
  switch (request.resource) {
    case Resource::page: {
      static const Pieces page{SharedText(std::string(overlay_page()))};
      return with_body("text/html; charset=utf-8", page);
    }
    case Resource::now_playing:
      return with_body("application/json; charset=utf-8", hub_.now().json());
    case Resource::output:
      if (!hub_.output_type()) {
        return reply(error_response(404,
                                    "No output file: start spinwatch with --outfile FILE to serve "
                                    "that file's text here"),
                     Pieces());
      }
      return with_body(*hub_.output_type(), Pieces{hub_.now().output_text()});
    case Resource::events:
      if (request.head_only)
        return reply(response_head(200, "text/event-stream", std::nullopt), Pieces());
      return begin_stream();
    case Resource::not_found:
      break;
  }
  reply(error_response(404,
                       "Not found: this server offers / (the overlay page), /now-playing.json, "
                       "/events and /output"),
        Pieces());
}

void WebSession::reply(std::string head, Pieces body) {
  head_out_ = std::move(head);
  body_ = std::move(body);
  gather_.assign({asio::buffer(head_out_)});
  for (const SharedText& piece : body_) gather_.push_back(asio::buffer(piece.view()));
  arm_deadline(STUCK_SECONDS);
  send_reply();
}

// Writes the reply piece by piece: each write that moves starts the clock for
// taking something again, so a slow reader of a long text is served, and one
// that takes nothing is dropped.
void WebSession::send_reply() {
  while (!gather_.empty() && gather_.front().size() == 0) gather_.erase(gather_.begin());
  if (gather_.empty()) return linger();
  const std::size_t count = std::min(gather_.size(), MAX_GATHER);
  const std::vector<asio::const_buffer> some(gather_.begin(), gather_.begin() + count);
  socket_.async_write_some(some, [self = shared_from_this()](std::error_code ec, std::size_t n) {
    if (ec) return self->close();
    if (n > 0) self->arm_deadline(STUCK_SECONDS);
    for (auto it = self->gather_.begin(); n > 0; ++it) {
      const std::size_t taken = std::min(n, it->size());
      *it += taken;
      n -= taken;
    }
    self->send_reply();
  });
}

// Closing at once with unread request bytes in the socket would reset the
// connection and could lose the reply at the peer: end the sending side and
// wait briefly for the peer to close.
void WebSession::linger() {
  std::error_code ignored;
  socket_.shutdown(asio::socket_base::shutdown_send, ignored);
  arm_deadline(LINGER_SECONDS);
  drain();
}

void WebSession::drain() {
  socket_.async_read_some(asio::buffer(chunk_),
                          [self = shared_from_this()](std::error_code ec, std::size_t) {
                            if (ec) return self->close();
                            self->drain();
                          });
}

void WebSession::begin_stream() {
  deadline_.cancel();  // from now on its progress judges the client
  std::error_code ec;
  // Small kernel buffers keep what a stuck browser holds up small too; each
  // event goes out at once instead of waiting for the last one's
  // acknowledgement.
  socket_.set_option(asio::socket_base::send_buffer_size(STREAM_SEND_BUFFER), ec);
  if (!ec) socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  if (!ec) socket_.non_blocking(true, ec);
  if (ec) return close();
  streaming_ = true;
  hub_.streaming(*this);
  enqueue(stream_start(), Kind::head);
  if (!hub_.now().event().empty()) enqueue(hub_.now().event(), Kind::state);
  flush();
  // The browser sends nothing more; a read notices when it goes away.
  socket_.async_read_some(
      asio::buffer(chunk_),
      [self = shared_from_this()](std::error_code, std::size_t) { self->close(); });
}

void WebSession::push(const Pieces& event) {
  if (!streaming_ || closed_) return;
  // Each event holds the whole state: those that have not begun to go out are
  // old news once a newer one comes, and a client that lags holds up only the
  // one it is taking and the newest.
  std::deque<Queued> kept;
  bool in_flight = begun_;
  for (Queued& queued : queue_) {
    if (in_flight || queued.kind == Kind::head) {
      kept.push_back(std::move(queued));
      if (kept.back().ends_event) in_flight = false;
    } else if (queued.ends_event) {
      --queued_events_;
    }
  }
  queue_ = std::move(kept);
  if (queued_events_ >= MAX_QUEUED) return close();
  enqueue(event, Kind::state);
  if (!waiting_) flush();
}

void WebSession::keep_alive(const Pieces& comment) {
  // Only an idle stream needs it: one with something to send is not idle.
  if (!streaming_ || closed_ || !queue_.empty()) return;
  enqueue(comment, Kind::head);
  if (!waiting_) flush();
}

void WebSession::enqueue(const Pieces& event, Kind kind) {
  if (event.empty()) return;
  for (const SharedText& piece : event) queue_.push_back({piece, kind, false});
  queue_.back().ends_event = true;
  ++queued_events_;
}

// Writes what the socket takes now, without waiting; the rest waits in the
// queue until the socket can take more. A client that reads keeps its queue
// near empty however fast tracks come.
void WebSession::flush() {
  bool progressed = false;
  while (!closed_ && !queue_.empty()) {
    gather_.clear();
    gather_.push_back(asio::buffer(queue_.front().text.view()) + sent_);
    for (std::size_t i = 1; i < queue_.size() && i < MAX_GATHER; ++i)
      gather_.push_back(asio::buffer(queue_[i].text.view()));
    std::error_code ec;
    std::size_t written = socket_.write_some(gather_, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) break;
    if (ec) return close();
    if (written > 0) progressed = true;
    while (written > 0) {
      const std::size_t left = queue_.front().text.size() - sent_;
      if (written < left) {
        sent_ += written;
        begun_ = true;
        break;
      }
      written -= left;
      sent_ = 0;
      // Past a piece: the event has begun, unless that piece was its last.
      begun_ = !queue_.front().ends_event;
      if (queue_.front().ends_event) --queued_events_;
      queue_.pop_front();
    }
  }
  if (closed_) return;
  if (queue_.empty()) {
    deadline_.cancel();
    stuck_clock_running_ = false;
    return;
  }
  // Taking nothing for a while means a stuck browser; the clock starts again
  // whenever it takes something.
  if (progressed || !stuck_clock_running_) {
    arm_deadline(STUCK_SECONDS);
    stuck_clock_running_ = true;
  }
  waiting_ = true;
  socket_.async_wait(asio::socket_base::wait_write,
                     [self = shared_from_this()](std::error_code ec) {
                       self->waiting_ = false;
                       if (ec) return self->close();
                       self->flush();
                     });
}

void WebSession::close() {
  if (closed_) return;
  closed_ = true;
  const auto keep = shared_from_this();  // the hub may hold the last reference
  std::error_code ignored;
  deadline_.cancel();
  socket_.close(ignored);
  hub_.closed(*this);
}

}  // namespace spinwatch::output::overlay
