/*
 * Plays the listener's side of an HTTP/ICY stream, over and over. run() repeats visit(), which
 * connects, follows redirects, checks the reply and reads the body by one of two routes:
 * interleaved ICY metadata through read_icy(), or Ogg comment headers through
 * report_comment_headers(). Both routes end in report(), which drops a list equal to the last one,
 * so a reconnect does not repeat the current title. visit() sets reached_ and counts up visits_
 * before the first title can be reported, and run() picks its message and pause by reached_.
 */
#include "intake/stream_follower.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <string>
#include <utility>

#include "intake/icy_metadata.h"
#include "intake/reply_head.h"
#include "intake/request_body.h"
#include "intake/stream_body.h"
#include "platform/interrupt.h"
#include "platform/tcp_client.h"
#include "spinwatch/version.h"

namespace spinwatch::intake {
namespace {

constexpr std::size_t HEAD_READ_SIZE = 4096;
constexpr std::size_t BODY_READ_SIZE = 64 * 1024;
constexpr std::string_view OGG_CAPTURE{"OggS"};
// A connect that takes longer goes to the next address, or fails the visit.
constexpr std::chrono::seconds CONNECT_LIMIT{10};
// A server that sends nothing for so long has dropped the stream: audio flows
// all the time, many times a second.
constexpr std::chrono::seconds IDLE_LIMIT{30};

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// from_chars stops at the first character that is no digit, so the end is compared as well:
// "16000" gives 16000, while "16000x", "0", an empty text and a number too large for std::size_t
// throw.
std::size_t parse_metaint(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0) {
    throw std::runtime_error(
        fmt::format("the server's icy-metaint \"{}\" is not a positive whole number", text));
  }
  return value;
}

}  // namespace

StreamFollower::StreamFollower(StreamUrl url, const CallbackList& callbacks, std::ostream& errors,
                               Connector connect, Pause pause)
    : url_(std::move(url)),
      callbacks_(callbacks),
      errors_(errors),
      connect_(std::move(connect)),
      pause_(std::move(pause)) {}

void StreamFollower::run() {
  std::chrono::milliseconds pause = FIRST_PAUSE;
  bool told = false;
  for (;;) {
    // Cleared before each visit, so that afterwards it tells a stream that was lost from one that
    // was not reached.
    reached_ = false;
    std::string reason = "the server ended the stream";
    try {
      visit();
    } catch (const std::exception& failure) {
      reason = failure.what();
    }
    // A stream that was read starts a new outage, told anew and tried again soon.
    if (reached_) {
      pause = FIRST_PAUSE;
      told = false;
    }
    if (!told) {
      // std::endl flushes, so the line is out before the pause begins.
      errors_ << fmt::format(
                     "{} the stream at {}: {}. Trying again until it is back (every 30 s at "
                     "most; Ctrl-C ends).",
                     reached_ ? "Lost" : "Cannot read", url_.text(), reason)
              << std::endl;
      told = true;
    }
    pause_(pause);
    // While no visit reaches the stream the pauses run 500 ms, 1 s, 2 s, 4 s, 8 s, 16 s and then
    // 30 s each, as 32 s is cut to LONGEST_PAUSE.
    pause = std::min(pause * 2, LONGEST_PAUSE);
  }
}

void StreamFollower::visit() {
  StreamUrl url = url_;
  std::unique_ptr<platform::Connection> connection;
  ReplyHeadReader reader;
  std::string body_start;
  // Captures by reference and is evaluated at each call, so it names the hop that `url` stands at
  // by then, and adds nothing while that is still the address the follower was given.
  const auto where = [&] {
    return url == url_ ? std::string() : fmt::format(" (redirected to {})", url.text());
  };
  for (int redirects = 0;; ++redirects) {
    connection = connect_(url);
    // "Icy-MetaData: 1" asks the server to weave titles into the audio; one that agrees names the
    // spacing in its icy-metaint field.
    const std::string request = fmt::format(
        "GET {} HTTP/1.0\r\nHost: {}\r\nUser-Agent: spinwatch/{}\r\nAccept: */*\r\n"
        "Icy-MetaData: 1\r\nConnection: close\r\n\r\n",
        url.target, url.host_field(), VERSION);
    connection->write_all(request.data(), request.size());

    reader = ReplyHeadReader();
    std::array<char, HEAD_READ_SIZE> buffer;
    while (reader.state() == ReplyHeadReader::State::reading) {
      const std::size_t count = connection->read_some(buffer.data(), buffer.size());
      if (count == 0) {
        throw std::runtime_error("the server closed the connection before its reply" + where());
      }
      const std::size_t used = reader.feed(std::string_view(buffer.data(), count));
      // What the head did not take of the last piece is the start of the body. It has to be kept:
      // the ICY interval counts from the first body byte, so a lost byte would shift every
      // metadata block. A further hop overwrites it.
      body_start.assign(buffer.data() + used, count - used);
    }
    if (reader.state() == ReplyHeadReader::State::failed) {
      throw std::runtime_error(reader.error() + where());
    }
    if (!is_redirect(reader.status())) break;
    const std::optional<std::string_view> location = reader.field("location");
    if (!location) {
      throw std::runtime_error(
          fmt::format("the server answered {} without a Location{}", reader.status(), where()));
    }
    // `redirects` counts those already followed, from 0: five are followed, and a sixth redirect
    // in the same visit throws.
    if (redirects == MAX_REDIRECTS) {
      throw std::runtime_error(fmt::format("it redirected more than {} times (the last time to {})",
                                           MAX_REDIRECTS, *location));
    }
    // Resolved against the hop that sent it. url_ stays as it was, so the next visit starts from
    // the first address again.
    url = resolve_location(url, *location);
  }
  if (reader.status() != 200) {
    throw std::runtime_error(
        fmt::format("the server answered {} {}{}", reader.status(), reader.reason(), where()));
  }
  // Any other coding would put its own framing between the audio bytes, and both the ICY interval
  // and the Ogg page reader work on the bare body.
  if (const auto coding = reader.field("transfer-encoding"); coding && *coding != "identity") {
    throw std::runtime_error(
        fmt::format("the server sent the stream in the {} transfer coding{}", *coding, where()));
  }

  if (const std::optional<std::string_view> metaint = reader.field("icy-metaint")) {
    const std::size_t interval = parse_metaint(*metaint);
    // Set only after the interval has parsed: a reply with a bad icy-metaint counts as not
    // reached, and the pause goes on doubling.
    reached_ = true;
    ++visits_;
    return read_icy(*connection, std::move(body_start), interval);
  }
  std::array<char, OGG_CAPTURE.size()> start;
  // The piece that ended the head may have brought fewer than four body bytes, or none. Only the
  // missing ones are read, and they stay in body_start, so that the Ogg reader gets the stream
  // from its first byte.
  while (body_start.size() < OGG_CAPTURE.size()) {
    const std::size_t count =
        connection->read_some(start.data(), OGG_CAPTURE.size() - body_start.size());
    if (count == 0) throw std::runtime_error("the server ended the stream before its audio");
    body_start.append(start.data(), count);
  }
  if (!body_start.starts_with(OGG_CAPTURE)) {
    throw std::runtime_error(
        fmt::format("it carries no titles that spinwatch can read: {} without icy-metaint{}",
                    reader.field("content-type").value_or("audio of no given type"), where()));
  }
  reached_ = true;
  ++visits_;
  // Placed by arrival, not by the stream's clock: a listener joins a stream
  // in its middle, where the granule positions count from the source's start.
  const CallbackList once_each{[this](const MetadataList& metadata, const StreamPlace&) {
    report(metadata, StreamPlace{.connection = visits_, .position = {}});
  }};
  RequestBody body(*connection, std::move(body_start));
  report_comment_headers(body, once_each, visits_);
}

void StreamFollower::read_icy(platform::Connection& connection, std::string body_start,
                              std::size_t metaint) {
  IcyDeinterleaver stream(metaint);
  const auto take = [&](std::string_view bytes) {
    // One piece may hold several metadata blocks, or just part of one, so the rest is fed again
    // until the piece is used up. `stream` lives across the pieces and carries a cut block over to
    // the next.
    while (!bytes.empty()) {
      bytes.remove_prefix(stream.feed(bytes));
      const std::optional<std::string_view> block = stream.block();
      if (!block) continue;
      const std::optional<std::string> title = stream_title(*block);
      if (!title) continue;
      const MetadataList metadata = title_metadata(*title);
      // An empty title is no track, and it leaves the last one in place.
      if (!metadata.empty()) report(metadata, StreamPlace{.connection = visits_, .position = {}});
    }
  };
  // These bytes came before anything still on the connection, so they go first.
  take(body_start);
  auto buffer = std::make_unique<char[]>(BODY_READ_SIZE);
  for (;;) {
    const std::size_t count = connection.read_some(buffer.get(), BODY_READ_SIZE);
    if (count == 0) return;
    take(std::string_view(buffer.get(), count));
  }
}

void StreamFollower::report(const MetadataList& metadata, const StreamPlace& place) {
  // An optional without a value equals no list, so the first list gets through.
  if (last_ == metadata) return;
  // Kept before the callbacks run: one that fails is not called again for
  // the same title when the stream comes back.
  last_ = metadata;
  for (const HeaderCallback& callback : callbacks_) {
    if (callback) callback(metadata, place);
  }
}

Connector default_connector() {
  return [](const StreamUrl& url) {
    return platform::connect_tcp(url.host, url.port, platform::interrupt::wake_fd(), CONNECT_LIMIT,
                                 IDLE_LIMIT);
  };
}

Pause default_pause() {
  return [](std::chrono::milliseconds pause) {
    // Waits on no connection, so either the time runs out or the interrupt cuts it short.
    if (platform::interrupt::wait_within(platform::NO_POLL_HANDLE, 0, pause) ==
        platform::interrupt::Wait::interrupted) {
      throw platform::Interrupted();
    }
  };
}

}  // namespace spinwatch::intake
