// Ogg Opus and Ogg FLAC through the program, as the encoders from Debian
// write them (ffmpeg, opusenc, flac) and as liquidsoap sends them: their
// titles reach the console whether --any-source is given or not, and each
// link is placed by its own codec's clock.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/any_source_run.h"
#include "support/child_process.h"
#include "support/source_client.h"
#include "support/temp_dir.h"

namespace spinwatch {
namespace {

using testing_support::ChildProcess;
using Args = std::vector<std::string>;

// Takes the arguments by value because the program's path is put in front of them.
ChildProcess spinwatch(Args args) {
  args.insert(args.begin(), SPINWATCH_EXE);
  return ChildProcess(args);
}

// Gives the raw status from the shell, which is 0 only when the command ran and succeeded.
int run(const std::string& command) { return std::system(command.c_str()); }

// Each test gets its own fixture object and so its own directory: the tone is made once per test,
// by whichever call to encoded() comes first, and files may reuse names between tests.
class OggCodecs : public ::testing::Test {
 protected:
  // One second of a tone at 44100 Hz, tagged, in the file that the command
  // `encode` makes from {in} (a WAV file) to {out}, with {artist} and {title}.
  std::string encoded(const std::string& name, const std::string& artist, const std::string& title,
                      std::string encode) {
    const std::string wav = dir_ / "tone.wav";
    if (!std::ifstream(wav)) {
      // Checks here are EXPECT, not ASSERT, because a function that returns a value cannot use
      // gtest's fatal checks.
      EXPECT_EQ(run("ffmpeg -nostdin -loglevel error -f lavfi -i "
                    "sine=frequency=440:duration=1:sample_rate=44100 -y '" +
                    wav + "'"),
                0);
    }
    // Values are quoted for the shell, so {title} becomes 'By ffmpeg' and stays one argument. None
    // of them may contain a single quote.
    const std::pair<const char*, std::string> fields[] = {{"{in}", "'" + wav + "'"},
                                                          {"{out}", "'" + (dir_ / name) + "'"},
                                                          {"{artist}", "'" + artist + "'"},
                                                          {"{title}", "'" + title + "'"}};
    for (const auto& [key, value] : fields) {
      // The search restarts from the beginning after each replacement, so a value that contained
      // its own key would loop forever.
      for (std::size_t at; (at = encode.find(key)) != std::string::npos;)
        encode.replace(at, std::string(key).size(), value);
    }
    EXPECT_EQ(run(encode + " 2>/dev/null"), 0) << encode;
    // The file also stays in the directory, for callers that need its path and not its bytes.
    return testing_support::slurp(dir_ / name);
  }

  output::testing::TempDir dir_;
};

TEST_F(OggCodecs, EveryEncodersFilesGiveTheirTitlesAndOffsets) {
  const std::string ffmpeg =
      "ffmpeg -nostdin -loglevel error -i {in} -metadata artist={artist} "
      "-metadata title={title} -y ";
  // Complete Ogg files put end to end form one chained stream, here of five links. The order of
  // the operands fixes the order of the expected lines.
  const std::string chain =
      encoded("v.ogg", "Vorbis", "By ffmpeg", ffmpeg + "-c:a libvorbis {out}") +
      encoded("o.opus", "Opus", "By ffmpeg", ffmpeg + "-c:a libopus {out}") +
      encoded("e.opus", "Opus", "By opusenc",
              "opusenc --quiet --artist {artist} --title {title} {in} {out}") +
      encoded("f.oga", "FLAC", "By ffmpeg", ffmpeg + "-c:a flac -f ogg {out}") +
      encoded("l.oga", "FLAC", "By flac",
              "flac --silent --ogg -T ARTIST={artist} -T TITLE={title} -o {out} {in}");
  // Each link lasts one second, so the offsets rise by exactly 1.000. Opus counts at 48000 Hz
  // whatever the input rate: read at the tone's 44100 Hz, 48000 samples would last 1.088 s and
  // push every later line off.
  const std::string lines =
      "0.000 Vorbis - By ffmpeg\n1.000 Opus - By ffmpeg\n2.000 Opus - By opusenc\n"
      "3.000 FLAC - By ffmpeg\n4.000 FLAC - By flac\n";

  for (const Args& mode : {Args{}, Args{"--any-source"}}) {
    SCOPED_TRACE(mode.empty() ? "SOURCE only" : mode.front());
    // --any-source opens the port after the main one as well.
    const std::uint16_t port = testing_support::free_port_pair();
    Args args{"--port", std::to_string(port), "--format",
              "{{ OffsetSeconds }} {{ artist }} - {{ title }}"};
    args.insert(args.end(), mode.begin(), mode.end());
    ChildProcess child = spinwatch(args);
    testing_support::stream(port, chain);
    // Waiting for all five lines before the interrupt keeps the shutdown from cutting the stream
    // short.
    ASSERT_TRUE(child.wait_for_output(lines)) << child.out() << child.err();
    child.interrupt();
    EXPECT_EQ(child.wait_exit(), 0);
    const std::string shoutcast =
        mode.empty() ? "" : "Shoutcast-style sources on port " + std::to_string(port + 1) + ".\n";
    // Compares the whole output, so a repeated title or a stray message fails as well.
    EXPECT_EQ(child.out(), "Listening on port " + std::to_string(port) + ".\n" + shoutcast + lines +
                               "\n Exiting\n");
    EXPECT_EQ(child.err(), "");
  }
}

// liquidsoap sends SOURCE with the titles inside the stream: a new chained
// link for each track.
TEST_F(OggCodecs, LiquidsoapSendsOpusAndFlacWithTheirTitlesInside) {
  const std::string ffmpeg =
      "ffmpeg -nostdin -loglevel error -i {in} -c:a libmp3lame -b:a 64k "
      "-metadata artist={artist} -metadata title={title} -y {out}";
  // Only the files are wanted here. Since they are MP3, the Opus and FLAC streams must come from
  // liquidsoap's own encoders.
  encoded("a.mp3", "Liq", "First", ffmpeg);
  encoded("b.mp3", "Liq", "Second", ffmpeg);
  for (const std::string encoder : {"%ogg(%opus)", "%ogg(%flac)"}) {
    SCOPED_TRACE(encoder);
    const std::uint16_t port = testing_support::free_port();
    ChildProcess child = spinwatch({"--port", std::to_string(port)});
    // Liquidsoap starts only once the port accepts connections, so its first attempt is not
    // refused. The probe closes without sending a request, and the check for empty error output
    // below covers that connection too.
    const int probe = testing_support::connect_when_listening(port);
    ASSERT_GE(probe, 0);
    ::close(probe);
    const std::string script = dir_ / "run.liq";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before liquidsoap reads it; the second round overwrites it. Each file plays once, in order,
    // and fallible=true lets the output accept a source that runs out.
    std::ofstream(script) << "settings.init.allow_root.set(true)\n"
                             "settings.log.stdout.set(false)\n"
                             "settings.log.file.set(false)\n"
                             "s = sequence([once(single(\""
                          << (dir_ / "a.mp3") << "\")), once(single(\"" << (dir_ / "b.mp3")
                          << "\"))])\n"
                             "output.icecast("
                          << encoder << ", host=\"127.0.0.1\", port=" << port
                          << ", password=\"pw\", mount=\"/live\", fallible=true, s)\n";
    // Declared after the program under test, so it is destroyed first at the end of each round.
    ChildProcess liquidsoap({"/usr/bin/liquidsoap", script});
    // The result is kept and checked with EXPECT, so that even after a missing title the program
    // is interrupted and its exit status and error output are checked.
    const bool both = child.wait_for_output("Liq - First\nLiq - Second\n");
    EXPECT_TRUE(both) << child.out() << child.err() << liquidsoap.err();
    child.interrupt();
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_EQ(child.err(), "");
  }
}

}  // namespace
}  // namespace spinwatch
