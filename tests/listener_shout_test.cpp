// End to end with a real source client: tagged Ogg Vorbis files made by oggenc,
// chained into one stream and sent by shout (libshout) to a running Listener.

#include "spinwatch/listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/source_client.h"

namespace spinwatch {
namespace {

namespace fs = std::filesystem;
using testing_support::slurp;

// start() blocks this thread until SIGINT, so a helper thread runs shout and sends the signal.
// What the helper writes to plain locals is read only after join().
TEST(ListenerWithShout, EveryTrackArrivesInOrder) {
  const fs::path dir =
      fs::temp_directory_path() / ("spinwatch-shout-" + std::to_string(::getpid()));
  // The process id keeps concurrent runs apart; a leftover folder under a reused id is cleared
  // first.
  fs::remove_all(dir);
  fs::create_directories(dir);
  struct Track {
    std::string artist, title;
  };
  const std::vector<Track> tracks = {
      {"First Artist", "Opening"}, {"Zweite K\xc3\xbcnstlerin", "Mitte"}, {"Third", "Close"}};

  // One second of silence per track, tagged by oggenc, then chained.
  std::string chained;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const fs::path file = dir / ("track" + std::to_string(i) + ".ogg");
    // 88200 bytes are 44100 mono samples of 2 bytes, one second at the given rate. Artist and
    // title stand in single quotes, so the table's values must hold no apostrophe.
    const std::string command = "head -c 88200 /dev/zero | oggenc -Q -r -B 16 -C 1 -R 44100 -a '" +
                                tracks[i].artist + "' -t '" + tracks[i].title + "' -o '" +
                                file.string() + "' - 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    chained += slurp(file);
  }
  std::ofstream(dir / "stream.ogg", std::ios::binary) << chained;

  const std::string outfile = (dir / "recent.txt").string();
  ListenerOptions options;
  options.port = testing_support::free_port();
  options.outfile = outfile;
  // Append keeps all three tracks in the file; without it only the latest would remain.
  options.append = true;
  // Atomic because start() raises it through the callback while the helper thread polls it.
  std::atomic<int> lists = 0;
  options.custom_callback = [&](const MetadataList&) { ++lists; };

  int shout_status = -99;
  std::string shout_output;
  bool signalled = false;
  std::thread client([&] {
    const int probe =
        testing_support::connect_when_listening(static_cast<std::uint16_t>(options.port));
    // With no listening port there may be no handler either, and a SIGINT would then end the whole
    // test process.
    if (probe < 0) return;
    ::close(probe);
    {
      testing_support::ChildProcess shout({"/bin/sh", "-c",
                                           "exec shout --tls-mode disabled -H 127.0.0.1 -P " +
                                               std::to_string(options.port) + " --mount /live < '" +
                                               (dir / "stream.ogg").string() + "'"});
      shout_status = shout.wait_exit();
      shout_output = shout.out() + shout.err();
    }
    // shout can exit before the listener has handled the last track, so this waits for three
    // lists, at most 1200 times 25 ms, or 30 s. SIGINT follows even after a timeout, so start()
    // still returns and the comparisons below show what is lacking.
    for (int attempt = 0; attempt < 1200 && lists.load() < 3; ++attempt) ::usleep(25'000);
    signalled = true;
    ::kill(::getpid(), SIGINT);
  });
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Listener(options).start();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  client.join();

  ASSERT_TRUE(signalled);
  EXPECT_EQ(shout_status, 0) << shout_output;
  EXPECT_EQ(err, "");
  std::string lines;
  for (const Track& track : tracks) lines += track.artist + " - " + track.title + "\n";
  EXPECT_EQ(out, "Listening on port " + std::to_string(options.port) + ".\nOutputting to " +
                     outfile + "\n" + lines);
  // The file separates tracks with newlines but has none after the last, unlike the console
  // output.
  EXPECT_EQ(slurp(outfile), lines.substr(0, lines.size() - 1));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace spinwatch
