#include "platform/lobby.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include "platform/close_on_exec.h"
#include "platform/peer_report.h"

namespace spinwatch::platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t READ_SIZE = 4096;

}  // namespace

struct Lobby::Visit {
  asio::ip::tcp::socket socket;
  std::unique_ptr<Guest> guest;
  std::string peer;
  Clock::time_point deadline;
  std::string unsent;
  bool closing = false;  // close once `unsent` is out
  bool ended = false;    // to be removed at the end of the step
  bool streams = false;  // handed over as an Arrival
};

Lobby::Lobby(std::vector<asio::ip::tcp::acceptor*> doors, GuestFactory factory,
             std::ostream& errors)
    : doors_(std::move(doors)), factory_(std::move(factory)), errors_(errors) {}

Lobby::~Lobby() = default;

void Lobby::watch(std::vector<pollfd>& fds) const {
  const bool room = visits_.size() < MAX_GUESTS;
  for (asio::ip::tcp::acceptor* door : doors_) {
    // A full lobby leaves new connections in the queue.
    pollfd entry{};
    entry.fd = static_cast<PollHandle>(door->native_handle());
    entry.events = room ? POLLIN : 0;
    fds.push_back(entry);
  }
  for (const auto& visit : visits_) {
    pollfd entry{};
    entry.fd = static_cast<PollHandle>(visit->socket.native_handle());
    // POLLOUT is asked for only with text left to send, since an idle socket is nearly always
    // writable and would wake each poll.
    entry.events =
        static_cast<short>((visit->closing ? 0 : POLLIN) | (visit->unsent.empty() ? 0 : POLLOUT));
    fds.push_back(entry);
  }
}

int Lobby::timeout_ms() const {
  if (visits_.empty()) return -1;
  Clock::time_point nearest = Clock::time_point::max();
  for (const auto& visit : visits_) nearest = std::min(nearest, visit->deadline);
  return poll_timeout_until(nearest);
}

std::optional<Lobby::Arrival> Lobby::step(const pollfd* ready, bool streaming) {
  bool streams = streaming;
  // Connections first, in the order they came, then the doors: a request is
  // served before anything that arrived after it.
  const std::size_t known = visits_.size();
  for (std::size_t i = 0; i < known; ++i) {
    Visit& visit = *visits_[i];
    const short events = ready[doors_.size() + i].revents;
    if (events == 0) continue;
    if (!visit.unsent.empty()) flush(visit);
    if (!visit.ended && !visit.closing && (events & (POLLIN | POLLHUP | POLLERR)) != 0) {
      read(visit, streams);
    }
  }
  const Clock::time_point now = Clock::now();
  for (const auto& visit : visits_) {
    if (!visit->ended && !visit->streams && visit->deadline <= now) end(*visit);
  }
  for (std::size_t i = 0; i < doors_.size(); ++i) {
    if (ready[i].revents != 0) accept(*doors_[i], i, streams);
  }

  std::optional<Arrival> arrival;
  for (auto& visit : visits_) {
    if (visit->streams && !arrival) {
      arrival.emplace(Arrival{std::move(visit->socket), std::move(visit->guest),
                              std::move(visit->peer), std::move(visit->unsent)});
      visit->ended = true;
    }
  }
  std::erase_if(visits_, [](const auto& visit) { return visit->ended; });
  return arrival;
}

bool Lobby::step_now(PollHandle wake, bool streaming) {
  std::vector<pollfd>& fds = now_entries_;  // kept: this runs before every look ahead
  fds.clear();
  pollfd wake_entry{};
  wake_entry.fd = wake;
  wake_entry.events = POLLIN;
  fds.push_back(wake_entry);
  watch(fds);
  if (poll_handles(fds.data(), fds.size(), 0) == 0 && timeout_ms() != 0) return true;
  if (fds[0].revents != 0) return false;
  step(fds.data() + 1, streaming);
  return true;
}

void Lobby::accept(asio::ip::tcp::acceptor& door, std::size_t index, bool& streams) {
  while (visits_.size() < MAX_GUESTS) {
    asio::ip::tcp::socket socket(door.get_executor());
    asio::ip::tcp::endpoint endpoint;
    std::error_code ec;
    door.accept(socket, endpoint, ec);
    if (ec) return;  // nothing more waiting, or the peer gave up
    close_on_exec(socket.native_handle());
    socket.non_blocking(true, ec);
    if (ec) continue;
    auto visit = std::make_unique<Visit>(Visit{.socket = std::move(socket),
                                               .guest = factory_(index),
                                               .peer = describe_peer(endpoint),
                                               .deadline = Clock::now() + GUEST_TIME,
                                               .unsent = {}});
    visits_.push_back(std::move(visit));
    // A client sends its request right after connecting: what has come is
    // served now, not after another turn of the stream beside it.
    read(*visits_.back(), streams);
  }
}

void Lobby::read(Visit& visit, bool& streams) {
  std::array<char, READ_SIZE> buffer;
  std::error_code ec;
  const std::size_t count = visit.socket.read_some(asio::buffer(buffer), ec);
  if (ec == asio::error::would_block || ec == asio::error::interrupted) return;
  const bool ended = ec == asio::error::eof;
  if (ec && !ended) return end(visit);  // reset by the peer: nothing to answer
  try {
    std::string reply;
    const GuestStep next =
        visit.guest->take(std::string_view(buffer.data(), count), ended, streams, reply);
    visit.unsent += reply;
    // The reply stays in unsent and travels with the Arrival instead of being flushed here. If a
    // stream already runs, the request falls through and the visit closes after its reply.
    if (next == GuestStep::stream && !streams) {
      streams = true;
      visit.streams = true;
      return;
    }
    if (next != GuestStep::read_more || ended) visit.closing = true;
  } catch (const std::exception& failure) {
    errors_ << fmt::format("Connection from {} failed: {}", visit.peer, one_line(failure.what()))
            << std::endl;
    return end(visit);
  }
  flush(visit);
}

void Lobby::flush(Visit& visit) {
  while (!visit.unsent.empty()) {
    std::error_code ec;
    const std::size_t count = visit.socket.write_some(asio::buffer(visit.unsent), ec);
    if (ec == asio::error::would_block || ec == asio::error::interrupted) return;
    if (ec) return end(visit);
    // If 4 of 10 bytes go out, the other 6 are tried again at once, and wait in unsent for POLLOUT
    // when the socket is full.
    visit.unsent.erase(0, count);
  }
  if (visit.closing) end(visit);
}

void Lobby::end(Visit& visit) {
  std::error_code ignored;
  // Bytes left unread would turn the close into a reset, which can destroy
  // the reply before the peer has read it.
  // A few reads at most: a peer that keeps sending gets its reset.
  std::array<char, READ_SIZE> buffer;
  // Stops early at 0 bytes, which is also what a read with nothing waiting returns; 4 reads of
  // 4096 bytes drain at most 16384.
  for (int i = 0; i < 4 && visit.socket.read_some(asio::buffer(buffer), ignored) > 0; ++i) {
  }
  visit.socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  visit.socket.close(ignored);
  visit.ended = true;
}

}  // namespace spinwatch::platform
