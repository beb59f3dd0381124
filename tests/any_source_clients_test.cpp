// --any-source with the real clients from Debian, headless on 127.0.0.1, on
// small files that each test makes: shout (libshout) in its default mode,
// ffmpeg's icecast:// output with curl sending titles, and liquidsoap as an
// MP3 source with title requests and as a Shoutcast-style source.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/any_source_run.h"
#include "support/child_process.h"
#include "support/source_client.h"

namespace spinwatch {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Gives each test a directory of its own for the audio, the script and the output file. A test
// makes its input with make_audio, starts the client inside the callback of run_any_source, and
// compares what the run printed and wrote with expect_tracks.
class AnySourceClients : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("spinwatch-clients-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The process id and test name keep parallel runs apart; a directory left under the same name
    // is emptied first, since the output file is opened for appending and old lines would break
    // the comparison.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One second of a tone per file, tagged, in the codec that `args` names.
  std::string make_audio(const std::string& name, const std::string& artist,
                         const std::string& title, const std::string& args) {
    // The shell runs this command. `args` stays unquoted so that it splits into several options,
    // while artist, title and path stand in single quotes and so must not contain one.
    const std::string file = (dir_ / name).string();
    const std::string command =
        "ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=440:duration=1 " + args +
        " -metadata artist='" + artist + "' -metadata title='" + title + "' -y '" + file + "'";
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    // After a failure the path is still returned and the test goes on.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return file;
  }

  // The output file's lines and the console's track lines, both in order.
  static void expect_tracks(const AnySourceRun& run, const std::string& outfile,
                            const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    // Only the end of the console output is compared, so other lines may come before the tracks.
    EXPECT_TRUE(run.out.ends_with(joined)) << run.out;
    // The file is compared whole and must not end in a newline: for "A - B" and "C - D" it holds
    // "A - B\nC - D", while the console has one more "\n".
    EXPECT_EQ(slurp(outfile), joined.substr(0, joined.size() - 1));
  }

  // Appending matters because expect_tracks looks for all the tracks of a run in the file, not
  // just the latest. The outfile is set here, which the tests rely on when they dereference it.
  ListenerOptions appending() const {
    ListenerOptions options;
    options.outfile = (dir_ / "recent.txt").string();
    options.append = true;
    return options;
  }

  // A liquidsoap script that plays two tagged MP3 files once each through `output`.
  std::string liquidsoap_script(const std::string& output) {
    // `output` is Liquidsoap code that must play the source named s, which the script defines just
    // before it.
    const std::string a = make_audio("a.mp3", "Liq Artist", "First", "-c:a libmp3lame -b:a 64k");
    const std::string b = make_audio("b.mp3", "Liq Artist", "Second", "-c:a libmp3lame -b:a 64k");
    const std::string script = (dir_ / "run.liq").string();
    // The temporary stream is destroyed at the end of this statement, so the script is flushed and
    // closed before its path is returned.
    std::ofstream(script) << "settings.init.allow_root.set(true)\n"
                             "settings.log.stdout.set(false)\n"
                             "settings.log.file.set(false)\n"
                             "s = sequence([once(single(\""
                          << a << "\")), once(single(\"" << b << "\"))])\n"
                          << output << "\n";
    return script;
  }

  fs::path dir_;
};

TEST_F(AnySourceClients, ShoutInItsDefaultModeSendsOggTitles) {
  // Ogg files joined end to end form a chained stream. Each part brings its own Vorbis comments,
  // so the title changes in mid-stream without any metadata request.
  std::string chained;
  for (const auto& [artist, title] : std::vector<std::pair<std::string, std::string>>{
           {"Shout One", "Opening"}, {"Shout Two", "Close"}})
    chained += slurp(make_audio(title + ".ogg", artist, title, "-c:a libvorbis"));
  std::ofstream(dir_ / "stream.ogg", std::ios::binary) << chained;
  // Stays -99 if the callback never gets to wait for the client, which then fails the check for 0.
  int status = -99;
  std::string output;
  const ListenerOptions options = appending();
  const AnySourceRun run = run_any_source(
      options,
      [&](std::uint16_t port) {
        // With exec, shout takes the place of the shell, so the exit status and output collected
        // below are its own. The shell is there for the redirection, as shout reads the stream
        // from standard input.
        ChildProcess shout({"/bin/sh", "-c",
                            "exec shout -H 127.0.0.1 -P " + std::to_string(port) +
                                " --mount /live --pass pw < '" + (dir_ / "stream.ogg").string() +
                                "'"});
        status = shout.wait_exit();
        output = shout.out() + shout.err();
      },
      2);
  ASSERT_TRUE(run.interrupted);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(run.err, "");
  expect_tracks(run, *options.outfile, {"Shout One - Opening", "Shout Two - Close"});
}

TEST_F(AnySourceClients, FfmpegPutsMp3WhileCurlSendsTitles) {
  // The tag "x" is in neither expected line, so a title taken from the file itself would fail the
  // exact comparison of the output file.
  const std::string mp3 = make_audio("tone.mp3", "x", "x", "-c:a libmp3lame -b:a 64k");
  int ffmpeg_status = -99, curl_status = -99;
  std::string output;
  const ListenerOptions options = appending();
  const AnySourceRun run = run_any_source(
      options,
      [&](std::uint16_t port) {
        const std::string url = "http://127.0.0.1:" + std::to_string(port);
        // -re sends at playing speed and -stream_loop 2 repeats the one-second file twice, so the
        // source lasts about three seconds, time for curl to send its titles meanwhile.
        ChildProcess ffmpeg({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-re",
                             "-stream_loop", "2", "-i", mp3, "-c", "copy", "-content_type",
                             "audio/mpeg", "-f", "mp3",
                             "icecast://source:pw@127.0.0.1:" + std::to_string(port) + "/live"});
        // Two styles of title update: a GET with a ready-made, percent-encoded song, then a POST
        // that names no mount and gives artist and title apart, expected as "Cue - Two". With -f
        // an HTTP error makes curl fail, and && then skips the second request.
        ChildProcess curl({"/bin/sh", "-c",
                           "curl -sSf '" + url +
                               "/admin/metadata?mode=updinfo&mount=/live&song=Cue%20-%20One' && "
                               "curl -sSf -u source:pw --data-urlencode mode=updinfo "
                               "--data-urlencode 'artist=Cue' --data-urlencode 'title=Two' '" +
                               url + "/admin/metadata'"});
        curl_status = curl.wait_exit();
        ffmpeg_status = ffmpeg.wait_exit();
        output = ffmpeg.err() + curl.err();
      },
      2);
  ASSERT_TRUE(run.interrupted);
  EXPECT_EQ(ffmpeg_status, 0) << output;
  EXPECT_EQ(curl_status, 0) << output;
  EXPECT_EQ(run.err, "");
  expect_tracks(run, *options.outfile, {"Cue - One", "Cue - Two"});
}

TEST_F(AnySourceClients, LiquidsoapSendsMp3AndTitleRequests) {
  ListenerOptions options = appending();
  // The port is chosen before the run because the script has to contain it; the callback therefore
  // ignores its argument. The password must match the one in the script.
  options.port = free_port_pair();
  options.password = "pw";
  // The source ends after two files, and Liquidsoap accepts such a source for an output only with
  // fallible=true.
  const std::string script = liquidsoap_script(
      "output.icecast(%mp3(bitrate=64), host=\"127.0.0.1\", port=" + std::to_string(options.port) +
      ", password=\"pw\", mount=\"/live\", fallible=true, s)");
  std::string output;
  const AnySourceRun run = run_any_source(
      options,
      [&](std::uint16_t) {
        ChildProcess liquidsoap({"/usr/bin/liquidsoap", script});
        // The wait ends once two lists have arrived. Its result is not checked here; the size
        // check after the run catches a shortfall and prints Liquidsoap's output.
        wait_until([] { return lists_arrived >= 2; }, 150);
        output = liquidsoap.out() + liquidsoap.err();
      },
      2);
  ASSERT_TRUE(run.interrupted);
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.lists.size(), 2u) << output;
  expect_tracks(run, *options.outfile, {"Liq Artist - First", "Liq Artist - Second"});
}

TEST_F(AnySourceClients, LiquidsoapAsAShoutcastStyleSource) {
  ListenerOptions options = appending();
  options.port = free_port_pair();
  options.password = "pw";
  // Differs from the previous test only in protocol="icy", and must lead to the same two tracks.
  const std::string script = liquidsoap_script(
      "output.icecast(%mp3(bitrate=64), protocol=\"icy\", host=\"127.0.0.1\", port=" +
      std::to_string(options.port) + ", password=\"pw\", mount=\"/live\", fallible=true, s)");
  std::string output;
  const AnySourceRun run = run_any_source(
      options,
      [&](std::uint16_t) {
        ChildProcess liquidsoap({"/usr/bin/liquidsoap", script});
        wait_until([] { return lists_arrived >= 2; }, 150);
        output = liquidsoap.out() + liquidsoap.err();
      },
      2);
  ASSERT_TRUE(run.interrupted);
  EXPECT_EQ(run.err, "");
  // Fatal and exact: a missing or an extra list ends the test before the tracks are compared.
  ASSERT_EQ(run.lists.size(), 2u) << output;
  expect_tracks(run, *options.outfile, {"Liq Artist - First", "Liq Artist - Second"});
}

}  // namespace
}  // namespace spinwatch
