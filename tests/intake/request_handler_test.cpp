/*
 * Runs the handler for a source client's connection against scripted input and checks the reply it
 * writes, the metadata lists it hands to the callbacks and the time it gives them. A good SOURCE
 * request gets its reply before the body is read, and the Ogg stream that follows then drives the
 * callbacks. Refused heads are answered with an error status, while failures in the stream or in a
 * callback leave handle() as exceptions. The later tests build streams link by link and compare
 * start times worked out from granule positions.
 */
#include "intake/request_handler.h"
#include "spinwatch/version.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "intake/fake_connection.h"
#include "intake/stream_error.h"
#include "support/ogg_builder.h"
#include "support/source_fixtures.h"

namespace spinwatch::intake {
namespace {

using namespace std::string_literals;
using testing::FakeConnection;
using testing::OggBuilder;

// Callbacks that record what they receive, under their own names.
struct Recorder {
  std::vector<std::pair<std::string, MetadataList>> calls;
  // The returned callback keeps a pointer to this Recorder, so the Recorder has to outlive the
  // callback list and must not be moved in between. The name is held by value.
  TrackCallback named(std::string name) {
    return [this, name](const MetadataList& list) { calls.emplace_back(name, list); };
  }
  std::vector<MetadataList> lists() const {
    std::vector<MetadataList> result;
    for (const auto& call : calls) result.push_back(call.second);
    return result;
  }
};

// Exceptions from handle() pass through to the test, which can then inspect the connection and
// whatever the callbacks recorded.
void serve(const CallbackList& callbacks, FakeConnection& connection) {
  create_request_handler(callbacks)(connection)->handle();
}

TEST(TraktorHandler, AnswersBeforeReadingAndReportsEveryCommentHeader) {
  const std::string head = testing::source_head();
  const std::string input = head + testing::three_tracks();
  // The set after the input lists the offsets where one read ends and the next begins. A cut 30
  // bytes past the head falls inside the first Ogg page, whose fixed header alone takes 27 bytes.
  struct Feeding {
    const char* name;
    FakeConnection connection;
  } feedings[] = {
      {"head and stream in one read", FakeConnection(input)},
      {"head alone first", FakeConnection(input, {head.size()})},
      {"first page split off with the head", FakeConnection(input, {head.size() + 30})},
      {"byte by byte", FakeConnection::byte_by_byte(input)},
  };
  for (Feeding& feeding : feedings) {
    SCOPED_TRACE(feeding.name);
    Recorder recorder;
    const CallbackList callbacks{recorder.named("first")};
    serve(callbacks, feeding.connection);
    EXPECT_TRUE(testing::is_source_reply(feeding.connection.written()))
        << feeding.connection.written();
    EXPECT_EQ(recorder.lists(), testing::three_tracks_lists());
    EXPECT_EQ(feeding.connection.consumed(), input.size());
  }
  // With the head alone in the first read, the reply goes out before any
  // body byte has been asked for.
  EXPECT_EQ(feedings[1].connection.consumed_at_first_write(), head.size());
}

TEST(TraktorHandler, CallsTheCallbacksInListOrder) {
  Recorder recorder;
  const CallbackList callbacks{recorder.named("A"), recorder.named("B")};
  FakeConnection connection(testing::source_head() + testing::three_tracks());
  serve(callbacks, connection);
  const auto lists = testing::three_tracks_lists();
  // Both callbacks get one list before either gets the next: A and B for the first track, then A
  // and B for the second.
  const std::vector<std::pair<std::string, MetadataList>> expected{
      {"A", lists[0]}, {"B", lists[0]}, {"A", lists[1]},
      {"B", lists[1]}, {"A", lists[2]}, {"B", lists[2]}};
  EXPECT_EQ(recorder.calls, expected);
}

TEST(TraktorHandler, AFailingCallbackEndsTheConnectionButNotTheHandler) {
  Recorder recorder;
  int calls_of_a = 0;
  const CallbackList callbacks{[&](const MetadataList&) {
                                 // Throws on the first call alone, which falls in the first
                                 // connection. Later calls are counted but not recorded, so what
                                 // the recorder holds comes from B.
                                 if (++calls_of_a == 1) throw std::runtime_error("render failed");
                               },
                               recorder.named("B")};
  const auto factory = create_request_handler(callbacks);
  const std::string input = testing::source_head() + testing::three_tracks();

  FakeConnection first(input);
  EXPECT_THROW(factory(first)->handle(), std::runtime_error);
  EXPECT_TRUE(recorder.calls.empty()) << "B must not run for the list that A failed on";
  EXPECT_LT(first.consumed(), input.size()) << "nothing more is read after the failure";

  FakeConnection second(input);
  factory(second)->handle();
  // One call that threw on the first connection plus three on the second make 4. The same factory
  // serves both, so the failure must leave it usable.
  EXPECT_EQ(calls_of_a, 4);
  EXPECT_EQ(recorder.lists(), testing::three_tracks_lists());
}

TEST(TraktorHandler, RefusesOtherMethodsAndBadHeadsWithoutCallingAnything) {
  const std::string stream = testing::three_tracks();
  // The method is compared case-sensitively, so "source" and "Source" get a 501 just as GET does.
  // The 400 cases are a SOURCE line without a target, a head that outgrows its limit and a head
  // that breaks off after the request line.
  const std::pair<std::string, std::string> cases[] = {
      {"GET /live HTTP/1.0\r\n\r\n" + stream, "HTTP/1.0 501 Not Implemented\r\n"},
      {"source /live HTTP/1.0\r\n\r\n" + stream, "HTTP/1.0 501 Not Implemented\r\n"},
      {"Source /live ICE/1.0\n\n" + stream, "HTTP/1.0 501 Not Implemented\r\n"},
      {"SOURCE HTTP/1.0\r\n\r\n" + stream, "HTTP/1.0 400 Bad Request\r\n"},
      {"SOURCE /live HTTP/1.0\r\n" + std::string(9000, 'x'), "HTTP/1.0 400 Bad Request\r\n"},
      {"SOURCE /live HTTP/1.0\r\nHost: x\r\n", "HTTP/1.0 400 Bad Request\r\n"},  // ends early
  };
  for (const auto& [input, status_line] : cases) {
    SCOPED_TRACE(input.substr(0, 40));
    Recorder recorder;
    const CallbackList callbacks{recorder.named("A")};
    FakeConnection connection(input);
    serve(callbacks, connection);
    const std::string& reply = connection.written();
    EXPECT_TRUE(reply.starts_with(status_line)) << reply;
    EXPECT_NE(reply.find(std::string("\r\nServer: spinwatch/") + VERSION + "\r\n"),
              std::string::npos)
        << reply;
    // The first body byte, past the 4 bytes that end the head; the Content-Length sent has to
    // equal the count of bytes from here on.
    const std::size_t body = reply.find("\r\n\r\n") + 4;
    EXPECT_NE(reply.find("Content-Length: " + std::to_string(reply.size() - body) + "\r\n"),
              std::string::npos)
        << reply;
    EXPECT_TRUE(recorder.calls.empty());
  }
}

TEST(TraktorHandler, LeavesQuietlyWhenThePeerSendsNoRequestLine) {
  // Input that ends inside the request line, or holds just an empty line, gets no reply at all. A
  // full request line with an unfinished head is different: the test above expects a 400 for it.
  for (const std::string& input : {""s, "SOURCE /li"s, "\r\n"s}) {
    Recorder recorder;
    const CallbackList callbacks{recorder.named("A")};
    FakeConnection connection(input);
    serve(callbacks, connection);
    EXPECT_EQ(connection.written(), "") << input;
  }
}

TEST(TraktorHandler, TakesOnlyPacketsWithTheExactSignatureAsCommentHeaders) {
  // The s suffix keeps the zero bytes, at which a plain C string would end. The lengths are
  // little-endian and have to follow the text: 4 for "vend", 7 for "TITLE=t".
  const std::string comments = "\x04\0\0\0vend\x01\0\0\0\x07\0\0\0TITLE=t\x01"s;
  // The first five packets each miss the signature in some way: another type byte, capitals, one
  // letter short, or no bytes at all. They have to be passed over without an error, which leaves
  // one list, from the last packet.
  const std::string stream =
      OggBuilder()
          .packets({"\x01vorbis" + comments, "\x05vorbis" + comments, "\x03VORBIS" + comments,
                    "\x03vorbi", "", "\x03vorbis" + comments})
          .bytes;
  Recorder recorder;
  const CallbackList callbacks{recorder.named("A")};
  FakeConnection connection("SOURCE / HTTP/1.0\r\n\r\n" + stream);
  serve(callbacks, connection);
  EXPECT_EQ(recorder.lists(), (std::vector<MetadataList>{{{"title", "t"}}}));
}

TEST(TraktorHandler, StreamFailuresEndTheConnectionAfterThe200Reply) {
  const std::string head = "SOURCE /live HTTP/1.0\r\n\r\n";
  // The second body holds the 7 signature bytes and nothing more, so the vendor length is missed
  // at byte 7 with 0 of its 4 bytes there.
  const std::pair<std::string, const char*> cases[] = {
      {"not an Ogg stream at all, not at all", "Not a valid ogg file!"},
      {OggBuilder().packets({"\x03vorbis"}).bytes,
       "Vorbis comment header cut short: the vendor length at byte 7 of the packet is missing "
       "(0 of 4 bytes present)"},
  };
  for (const auto& [body, message] : cases) {
    // With no callbacks the stream is still parsed, so the same failure must come up.
    for (const bool with_callback : {true, false}) {
      Recorder recorder;
      const CallbackList callbacks =
          with_callback ? CallbackList{recorder.named("A")} : CallbackList{};
      FakeConnection connection(head + body);
      try {
        serve(callbacks, connection);
        ADD_FAILURE() << "no failure for " << message;
      } catch (const StreamError& e) {
        EXPECT_STREQ(e.what(), message);
      }
      EXPECT_TRUE(testing::is_source_reply(connection.written()));
      EXPECT_TRUE(recorder.calls.empty());
    }
  }
}

// Each comment header is placed by the stream's own clock: the granule
// positions of a link over its identification header's sample rate, after the
// whole length of every link before it. However the bytes arrive.
TEST(TraktorHandler, PlacesEveryCommentHeaderByTheStreamsClock) {
  using std::chrono::milliseconds;
  struct Heard {
    MetadataList metadata;
    StreamPlace place;
  };
  // Takes the connection by value, as each run uses one up. The handler is built directly here
  // because its third argument sets the number that the callbacks must see in place.connection.
  const auto places_of = [](FakeConnection connection, std::uint64_t number) {
    std::vector<std::optional<std::chrono::nanoseconds>> places;
    const CallbackList callbacks{[&](const MetadataList&, const StreamPlace& place) {
      EXPECT_EQ(place.connection, number);
      places.push_back(place.position);
    }};
    TraktorHandler(callbacks, connection, number).handle();
    return places;
  };

  // Real encoder output: three links of 132300 samples at 44100 Hz.
  const std::string real = testing::source_head() + testing::three_tracks();
  // 132300 / 44100 = 3 s a link, so the links start at 0, 3 and 6 s.
  const std::vector<std::optional<std::chrono::nanoseconds>> every_three_seconds{
      milliseconds(0), milliseconds(3000), milliseconds(6000)};
  EXPECT_EQ(places_of(FakeConnection(real), 1), every_three_seconds);
  EXPECT_EQ(places_of(FakeConnection::byte_by_byte(real), 2), every_three_seconds);

  // Links at other rates add up as times, not samples; a comment header in the
  // middle of a link lies where the pages before it end.
  OggBuilder built;
  testing::vorbis_link(built, 44100, 44100 * 65 + 22050, {"TITLE=a"}, 1);    // 65.5 s
  testing::vorbis_link(built, 48000, 48000 * 3599 + 24000, {"TITLE=b"}, 2);  // 3599.5 s
  // This page ends 3600 s into link 2, but its header is placed at 3599.5 s, where the page before
  // it ended. The link's whole length, which the next link starts after, is then 3600 s.
  built.packets({testing::comment_packet({"TITLE=c"})}, {.serial = 2, .granule = 48000 * 3600});
  testing::vorbis_link(built, 8000, 8000, {"TITLE=d"}, 3);
  const std::string stream = testing::source_head() + built.bytes;
  const std::vector<std::optional<std::chrono::nanoseconds>> expected{
      milliseconds(0), milliseconds(65'500), milliseconds(65'500 + 3'599'500),
      milliseconds(65'500 + 3'600'000)};
  std::set<std::size_t> bursts;
  for (std::size_t at = 1; at < stream.size(); at += 777) bursts.insert(at);
  EXPECT_EQ(places_of(FakeConnection(stream), 3), expected);
  EXPECT_EQ(places_of(FakeConnection(stream, bursts).with_lookahead(), 3), expected);
}

// Links of every codec, each on its own clock: Opus granules run at 48 kHz
// whatever the input rate and count the pre-skip, which is not played; FLAC's
// rate is in its STREAMINFO.
TEST(TraktorHandler, PlacesLinksOfMixedCodecsEachByItsOwnClock) {
  using std::chrono::milliseconds;
  struct Heard {
    MetadataList metadata;
    std::optional<std::chrono::nanoseconds> position;
  };
  const auto heard_in = [](const std::string& body) {
    std::vector<Heard> heard;
    const CallbackList callbacks{[&](const MetadataList& metadata, const StreamPlace& place) {
      heard.push_back({metadata, place.position});
    }};
    FakeConnection connection(testing::source_head() + body);
    serve(callbacks, connection);
    return heard;
  };

  // ffmpeg's output, 0.5 s a link: Vorbis at 44100 Hz, Opus (pre-skip 312),
  // FLAC at 22050 Hz (each made by `ffmpeg -f lavfi -i sine=duration=0.5:sample_rate=R
  // -c:a CODEC -f ogg -metadata artist=... -metadata title=...`, then joined).
  const std::vector<Heard> real = heard_in(testing::read_fixture("vorbis-opus-flac-chained.ogg"));
  ASSERT_EQ(real.size(), 3u);
  const char* const codecs[] = {"Vorbis", "Opus", "FLAC"};
  for (std::size_t i = 0; i < real.size(); ++i) {
    SCOPED_TRACE(codecs[i]);
    MetadataList tags = real[i].metadata;
    std::erase_if(tags, [](const auto& field) { return field.first == "encoder"; });
    EXPECT_EQ(tags,
              (MetadataList{{"artist", codecs[i] + " Artist"s}, {"title", codecs[i] + " Title"s}}));
    EXPECT_EQ(real[i].position, milliseconds(500 * i));
  }

  OggBuilder built;
  // Granule 99840 less the pre-skip of 3840 leaves 96000 samples, 2 s at 48 kHz. With the pre-skip
  // counted, the next link would start 80 ms late.
  testing::opus_link(built, 3840, 48000 * 2 + 3840, {"TITLE=o1"}, 1);  // 2 s
  testing::flac_link(built, 96000, 96000 * 3, {"TITLE=f"}, 2);         // 3 s
  // 100 - 312 is negative and must count as no time rather than move the clock back, so the next
  // link starts at 5000 ms as well.
  testing::opus_link(built, 312, 100, {"TITLE=o2"}, 3);     // ends inside its pre-skip: 0 s
  testing::vorbis_link(built, 8000, 4000, {"TITLE=v"}, 4);  // 0.5 s
  // The length of this link plays no part: it is there so that the end of the Vorbis link before
  // it shows, at 5500 ms.
  testing::flac_link(built, 44100, 44100, {"TITLE=end"}, 5);
  std::vector<std::optional<std::chrono::nanoseconds>> places;
  for (const Heard& h : heard_in(built.bytes)) places.push_back(h.position);
  EXPECT_EQ(places, (std::vector<std::optional<std::chrono::nanoseconds>>{
                        milliseconds(0), milliseconds(2000), milliseconds(5000), milliseconds(5000),
                        milliseconds(5500)}));
}

TEST(TraktorHandler, AStreamWithoutAUsableClockIsPlacedNowhere) {
  const auto places_of = [](const std::string& body) {
    std::vector<std::optional<std::chrono::nanoseconds>> places;
    const CallbackList callbacks{
        [&](const MetadataList&, const StreamPlace& place) { places.push_back(place.position); }};
    FakeConnection connection(testing::source_head() + body);
    serve(callbacks, connection);
    return places;
  };
  // No identification header at all; then a link whose rate is 0, which
  // leaves every later link unplaced too.
  EXPECT_EQ(places_of(OggBuilder().packets({testing::comment_packet({"TITLE=a"})}).bytes),
            std::vector<std::optional<std::chrono::nanoseconds>>{std::nullopt});
  OggBuilder zero;
  testing::vorbis_link(zero, 44100, 44100, {"TITLE=a"}, 1);
  testing::vorbis_link(zero, 0, 44100, {"TITLE=b"}, 2);
  testing::vorbis_link(zero, 44100, 44100, {"TITLE=c"}, 3);
  EXPECT_EQ(places_of(zero.bytes), (std::vector<std::optional<std::chrono::nanoseconds>>{
                                       std::chrono::nanoseconds(0), std::nullopt, std::nullopt}));
  // Granule positions as large as a peer can write neither overflow nor wrap.
  OggBuilder huge;
  testing::vorbis_link(huge, 1, INT64_MAX, {"TITLE=a"}, 1, 1);
  testing::vorbis_link(huge, 1, INT64_MAX, {"TITLE=b"}, 2, 1);
  testing::vorbis_link(huge, 1, 0, {"TITLE=c"}, 3, 1);
  const auto far = places_of(huge.bytes);
  ASSERT_EQ(far.size(), 3u);
  // At rate 1 the granule stands for INT64_MAX seconds, far more than 64-bit nanoseconds can hold
  // (about 292 years). The test asks for a second place more than a year out and a third that is
  // not earlier; equal places pass, so a capped sum will do.
  EXPECT_GT(*far[1], std::chrono::hours(24 * 365));
  EXPECT_GE(*far[2], *far[1]);
}

}  // namespace
}  // namespace spinwatch::intake
