/*
 * Answers one HTTP connection from a source client. take() gathers bytes until the request head is
 * whole, keeps what follows in body_ and hands over to answer(), which picks the reply by method.
 * While a form body is incomplete, each further take() runs answer() again from the start with a
 * longer body_. An accepted source gets no reply from take(): it returns GuestStep::stream, and
 * stream() then writes the 200 and passes body_ and the connection on to the body reader.
 */
#include "intake/http_guest.h"

#include <fmt/format.h>

#include <charconv>
#include <utility>

#include "intake/credentials.h"
#include "intake/request_handler.h"
#include "intake/title_request.h"
#include "text/ascii_case.h"

namespace spinwatch::intake {
namespace {

using platform::GuestStep;

constexpr const char* AUTHENTICATE = "WWW-Authenticate: Basic realm=\"spinwatch\"\r\n";

// The streaming servers' answer to a title request; clients read it.
constexpr std::string_view TITLE_DONE_XML =
    "<?xml version=\"1.0\"?>\n<iceresponse><message>Metadata update successful</message>"
    "<return>1</return></iceresponse>\n";
constexpr std::string_view TITLE_DONE_HTML =
    "<html><body>Metadata update successful</body></html>\n";

// `extra_headers` must end each of its lines with CR LF, as it is placed directly before
// Content-Type.
std::string ok_reply(std::string_view content_type, std::string_view body,
                     std::string_view extra_headers = {}) {
  return status_line_and_headers(200, "OK") + std::string(extra_headers) +
         fmt::format("Content-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
                     content_type, body.size()) +
         std::string(body);
}

constexpr const char* CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";

bool expects_continue(const RequestHeadReader& head) {
  const std::optional<std::string_view> expect = head.field("expect");
  return expect && text::equals_ignoring_ascii_case(*expect, "100-continue");
}

// Gives nothing for a missing value and also for one that is signed, too large or followed by
// other text, so callers treat all of these alike.
std::optional<std::size_t> content_length(const RequestHeadReader& head) {
  const std::optional<std::string_view> text = head.field("content-length");
  if (!text) return std::nullopt;
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

}  // namespace

HttpGuest::HttpGuest(const CallbackList& callbacks, const std::optional<std::string>& password,
                     std::uint64_t connection_number)
    : callbacks_(callbacks), password_(password), connection_number_(connection_number) {}

GuestStep HttpGuest::take(std::string_view bytes, bool ended, bool streaming, std::string& reply) {
  if (reader_.state() == RequestHeadReader::State::reading) {
    const std::size_t used = reader_.feed(bytes);
    // The same piece of input can hold the end of the head and the start of the body; the rest
    // must be kept, as it is not delivered again.
    body_.append(bytes.substr(used));
    if (reader_.state() == RequestHeadReader::State::failed) {
      reply = error_reply(400, "Bad Request", reader_.error());
      return GuestStep::close;
    }
    if (reader_.state() == RequestHeadReader::State::reading) {
      // A peer that leaves before sending a request line is closed without a reply.
      if (ended && reader_.has_request_line()) {
        reply = error_reply(400, "Bad Request", "the request head ended before its empty line");
      }
      return ended ? GuestStep::close : GuestStep::read_more;
    }
  } else {
    body_.append(bytes);
  }
  return answer(ended, streaming, reply);
}

GuestStep HttpGuest::answer(bool ended, bool streaming, std::string& reply) {
  const std::string& method = reader_.head().method;
  if (method == "SOURCE" || method == "PUT") return answer_source(streaming, reply);
  if (method == "OPTIONS") {
    reply = status_line_and_headers(200, "OK") +
            "Allow: GET, POST, SOURCE, PUT, OPTIONS\r\nContent-Length: 0\r\n"
            "Connection: close\r\n\r\n";
    return GuestStep::close;
  }
  if (method == "GET" || method == "POST") return answer_title(ended, reply);
  reply =
      error_reply(501, "Not Implemented", "sources use SOURCE or PUT, title requests GET or POST");
  return GuestStep::close;
}

GuestStep HttpGuest::answer_source(bool streaming, std::string& reply) {
  // A missing or unreadable length gives nothing, which does not equal 0, so a stream of
  // unannounced length goes on to the checks below.
  if (content_length(reader_) == std::optional<std::size_t>(0)) {
    // A client checking what the server asks for before it sends its stream.
    reply = reader_.field("authorization") && authorized(std::nullopt)
                ? ok_reply("text/plain", "")
                : error_reply(401, "Unauthorized", "send the source password", AUTHENTICATE);
    return GuestStep::close;
  }
  if (!authorized(std::nullopt)) {
    reply =
        error_reply(401, "Unauthorized", "the source password is wrong or missing", AUTHENTICATE);
    return GuestStep::close;
  }
  // Comes after the password check, so a client with a wrong password gets 401 whether or not a
  // source is streaming.
  if (streaming) {
    reply = error_reply(403, "Forbidden", "a source is streaming already; one is served at a time");
    return GuestStep::close;
  }
  return GuestStep::stream;
}

GuestStep HttpGuest::answer_title(bool ended, std::string& reply) {
  const RequestHead& head = reader_.head();
  const std::string_view target = head.target;
  const std::size_t question = target.find('?');
  // Without a "?", `question` is npos and the path is the whole target.
  const std::string_view path = target.substr(0, question);
  const bool icecast_style = path == "/admin/metadata";
  if (!icecast_style && path != "/admin.cgi") {
    reply = error_reply(404, "Not Found", "only title requests are served here");
    return GuestStep::close;
  }
  FormFields fields = parse_form(question == std::string_view::npos ? std::string_view()
                                                                    : target.substr(question + 1));
  if (head.method == "POST") {
    const std::optional<std::size_t> length = content_length(reader_);
    if (!length) {
      reply = error_reply(411, "Length Required", "a form body needs its Content-Length");
      return GuestStep::close;
    }
    // Judged by the announced length, before waiting for the body, so an oversized form is refused
    // at once.
    if (*length > MAX_FORM_SIZE) {
      reply = error_reply(413, "Content Too Large",
                          fmt::format("a form body is at most {} bytes", MAX_FORM_SIZE));
      return GuestStep::close;
    }
    // With a length of 20 and 12 bytes here, the guest asks for more; nothing has been reported
    // yet, so running this method again is harmless.
    if (body_.size() < *length) {
      if (!ended) {
        // Said once: the first call with the head whole finds no body yet.
        if (expects_continue(reader_) && !continued_) reply = CONTINUE;
        // Set whether or not a Continue was due, since the head does not change between calls.
        continued_ = true;
        return GuestStep::read_more;
      }
      reply = error_reply(400, "Bad Request", "the form body ended early");
      return GuestStep::close;
    }
    // Only the announced length is parsed; bytes after it are ignored. The fields join those of
    // the query, so a form may spread over both.
    for (auto& field : parse_form(std::string_view(body_).substr(0, *length)))
      fields.push_back(std::move(field));
  }
  // Has to wait for the body, because pass= may be in it, but comes before the other checks on the
  // fields, so that a client without the password learns only that.
  if (!authorized(form_field(fields, "pass"))) {
    reply = error_reply(401, "Unauthorized", "the password is wrong or missing", AUTHENTICATE);
    return GuestStep::close;
  }
  const std::optional<std::string_view> mode = form_field(fields, "mode");
  if (!mode || *mode != "updinfo") {
    reply = error_reply(400, "Bad Request", "only mode=updinfo is served");
    return GuestStep::close;
  }
  const std::optional<MetadataList> track = title_from_form(fields);
  if (!track) {
    reply = error_reply(400, "Bad Request", "a title request needs song=, artist= or title=");
    return GuestStep::close;
  }
  // No stream clock places a title: it lies where it arrives, on the same
  // time line as the stream's tracks.
  for (const HeaderCallback& callback : callbacks_) {
    // An empty callback may be in the list, and calling one would throw.
    if (callback)
      callback(*track, StreamPlace{.connection = connection_number_, .position = std::nullopt});
  }
  reply =
      icecast_style ? ok_reply("text/xml", TITLE_DONE_XML) : ok_reply("text/html", TITLE_DONE_HTML);
  return GuestStep::close;
}

// Without a configured password everyone passes. Otherwise either the form field or the Basic
// header is enough: a wrong pass= still falls through to the header.
bool HttpGuest::authorized(const std::optional<std::string_view>& pass_field) const {
  if (!password_) return true;
  if (pass_field && same_secret(*pass_field, *password_)) return true;
  const std::optional<std::string_view> authorization = reader_.field("authorization");
  if (!authorization) return false;
  const std::optional<std::string> given = basic_password(*authorization);
  return given && same_secret(*given, *password_);
}

void HttpGuest::stream(platform::Connection& connection) {
  std::string reply = expects_continue(reader_) ? CONTINUE : "";
  // The empty line ends the reply head. The 200 goes out before any of the stream is read, as the
  // client may wait for it.
  reply += status_line_and_headers(200, "OK") + "\r\n";
  connection.write_all(reply.data(), reply.size());
  // body_ holds the start of the stream that came in with the head, so it must go ahead of the
  // connection's bytes; exchange() leaves it empty.
  read_any_body(connection, std::exchange(body_, std::string()), callbacks_, connection_number_);
}

}  // namespace spinwatch::intake
