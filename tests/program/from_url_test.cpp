// --from against a real streaming server from Debian (icecast2), started by
// the test on 127.0.0.1 with a configuration it writes, fed by ffmpeg: MP3,
// Ogg Vorbis and Ogg Opus, titles sent to the server as a DJ program sends them, and
// the server stopped and started again on the same port while spinwatch
// listens.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/http_client.h"
#include "support/source_client.h"
#include "support/temp_dir.h"

namespace spinwatch {
namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;

const char* const ICECAST = "/usr/bin/icecast2";

// One run of icecast2 on `port`, ended (by its pid) when this ends.
class Icecast {
 public:
  Icecast(const fs::path& dir, std::uint16_t port) : port_(port) {
    const fs::path config = dir / "icecast.xml";
    // As root the server will not start without a user to become; that
    // user must be able to write its logs.
    const std::string owner =
        ::geteuid() == 0 ? "<changeowner><user>nobody</user><group>nogroup</group></changeowner>"
                         : "";
    ::chmod(dir.c_str(), 0777);
    std::ofstream(config) << "<icecast><limits><sources>2</sources><burst-size>8192</burst-size>"
                             "<source-timeout>5</source-timeout></limits>"
                             "<authentication><source-password>pw</source-password>"
                             "<admin-user>admin</admin-user><admin-password>pw</admin-password>"
                             "</authentication><hostname>127.0.0.1</hostname>"
                             "<listen-socket><port>"
                          << port
                          << "</port><bind-address>127.0.0.1</bind-address></listen-socket>"
                             "<paths><logdir>"
                          << dir.string()
                          << "</logdir><webroot>/usr/share/icecast2/web</webroot>"
                             "<adminroot>/usr/share/icecast2/admin</adminroot></paths>"
                             "<logging><errorlog>error.log</errorlog><accesslog>access.log"
                             "</accesslog><loglevel>2</loglevel></logging>"
                             "<security><chroot>0</chroot>"
                          << owner << "</security></icecast>";
    server_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{ICECAST, "-c", config.string()});
    const int fd = testing_support::connect_when_listening(port);
    if (fd >= 0) ::close(fd);
    listening_ = fd >= 0;
  }

  bool listening() const { return listening_; }

  void stop() {
    server_->terminate();
    server_->wait_exit();
  }

  // A title request as DJ programs send it, with the server's admin
  // credentials; true once the server has taken it (the mount is up).
  bool send_title(const std::string& mount, const std::string& artist, const std::string& title) {
    const std::string reply = testing_support::http_exchange(
        port_, "GET /admin/metadata?mode=updinfo&mount=" + mount + "&artist=" + artist + "&title=" +
                   title + "&charset=UTF-8 HTTP/1.0\r\nAuthorization: Basic YWRtaW46cHc=\r\n\r\n");
    return reply.find("<return>1</return>") != std::string::npos;
  }

  // Waits (bounded) until the server lists `mount`: its source has connected.
  bool wait_for_mount(const std::string& mount) {
    for (int attempt = 0; attempt < 400; ++attempt) {
      const std::string status = testing_support::get(port_, "/status-json.xsl");
      if (status.find(mount + "\"") != std::string::npos) return true;
      ::usleep(25'000);
    }
    return false;
  }

 private:
  std::uint16_t port_;
  std::unique_ptr<ChildProcess> server_;
  bool listening_ = false;
};

// ffmpeg playing a tone in real time to the server's `mount`, for longer than any test.
// The tags go into an Ogg stream's comment header.
std::unique_ptr<ChildProcess> feed(std::uint16_t port, const std::string& mount,
                                   const std::vector<std::string>& codec, const std::string& artist,
                                   const std::string& title) {
  std::vector<std::string> args = {
      "/usr/bin/ffmpeg", "-nostdin", "-loglevel",
      "error",           "-re",      "-f",
      "lavfi",           "-i",       "sine=frequency=440:duration=120"};
  args.insert(args.end(), codec.begin(), codec.end());
  args.insert(args.end(), {"-metadata", "artist=" + artist, "-metadata", "title=" + title});
  args.push_back("icecast://source:pw@127.0.0.1:" + std::to_string(port) + mount);
  return std::make_unique<ChildProcess>(args);
}

struct Format {
  const char* name;
  const char* mount;
  std::vector<std::string> codec;
  // The stream's own header carries the source's title (Ogg). The server
  // hands a listener that comes later the header that the source sent, not
  // the one a title request rewrote, so the later titles come while
  // spinwatch listens. For MP3 every title comes by request.
  bool title_in_stream;
  // The server takes title requests for the mount: for MP3 into its ICY
  // metadata, for Vorbis by rewriting the comment header. Opus titles come
  // only with the stream.
  bool title_requests;
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

class FromUrl : public ::testing::TestWithParam<Format> {};

TEST_P(FromUrl, GivesEveryTitleOnceAlsoAfterTheServerComesBack) {
  const Format& format = GetParam();
  output::testing::TempDir dir;
  const std::uint16_t port = testing_support::free_port();
  const fs::path outfile = dir.path() / "now.txt";
  std::optional<Icecast> server(std::in_place, dir.path(), port);
  ASSERT_TRUE(server->listening());
  std::unique_ptr<ChildProcess> source = feed(port, format.mount, format.codec, "A", "One");
  ASSERT_TRUE(server->wait_for_mount(format.mount));
  if (!format.title_in_stream) {
    ASSERT_TRUE(server->send_title(format.mount, "A", "One"));
  }

  const std::string url = "http://127.0.0.1:" + std::to_string(port) + format.mount;
  ChildProcess spinwatch({SPINWATCH_EXE, "--from", url, "-o", outfile.string()});
  ASSERT_TRUE(spinwatch.wait_for_output("A - One\n")) << spinwatch.out() << spinwatch.err();
  std::string tracks = "A - One\n";
  if (format.title_requests) {
    ASSERT_TRUE(server->send_title(format.mount, "B", "Two%27s"));
    ASSERT_TRUE(spinwatch.wait_for_output("B - Two's\n")) << spinwatch.out() << spinwatch.err();
    // The same title again is no new track; the next one is.
    ASSERT_TRUE(server->send_title(format.mount, "B", "Two%27s"));
    ASSERT_TRUE(server->send_title(format.mount, "C", "Thr%C3%A9e"));
    tracks +=
        "B - Two's\nC - Thr\xC3\xA9"
        "e\n";
    ASSERT_TRUE(spinwatch.wait_for_output(tracks)) << spinwatch.out();
  }

  // The server goes away and comes back on the same port with a new source.
  server->stop();
  source.reset();
  ASSERT_TRUE(spinwatch.wait_for_error("Lost the stream at " + url + ": ")) << spinwatch.err();
  server.emplace(dir.path(), port);
  ASSERT_TRUE(server->listening());
  source = feed(port, format.mount, format.codec, "D", "Four");
  ASSERT_TRUE(server->wait_for_mount(format.mount));
  if (!format.title_in_stream) {
    ASSERT_TRUE(server->send_title(format.mount, "D", "Four"));
  }
  ASSERT_TRUE(spinwatch.wait_for_output("D - Four\n")) << spinwatch.out() << spinwatch.err();

  spinwatch.interrupt();
  EXPECT_EQ(spinwatch.wait_exit(), 0);
  EXPECT_EQ(spinwatch.out(), "Listening to " + url + ".\nOutputting to " + outfile.string() + "\n" +
                                 tracks + "D - Four\n\n Exiting\n");
  EXPECT_EQ(testing_support::slurp(outfile), "D - Four");
  // One line for the outage, however many tries it took.
  EXPECT_EQ(spinwatch.err().find('\n'), spinwatch.err().size() - 1) << spinwatch.err();
}

INSTANTIATE_TEST_SUITE_P(
    Icecast, FromUrl,
    ::testing::Values(Format{"Mp3",
                             "/live.mp3",
                             {"-c:a", "libmp3lame", "-b:a", "64k", "-content_type", "audio/mpeg",
                              "-f", "mp3"},
                             false,
                             true},
                      Format{"OggVorbis",
                             "/live.ogg",
                             {"-c:a", "libvorbis", "-content_type", "application/ogg", "-f", "ogg"},
                             true,
                             true},
                      Format{"OggOpus",
                             "/live.opus",
                             {"-c:a", "libopus", "-content_type", "audio/ogg", "-f", "ogg"},
                             true,
                             false}),
    [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

TEST(FromUrlProgram, CtrlCEndsItWhileTheServerIsAway) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testing_support::free_port()) + "/";
  ChildProcess spinwatch({SPINWATCH_EXE, "--from", url});
  ASSERT_TRUE(spinwatch.wait_for_error("Cannot read the stream at " + url + ": cannot connect"))
      << spinwatch.err();
  spinwatch.interrupt();
  ASSERT_TRUE(spinwatch.ends_within(testing_support::CTRL_C_PATIENCE));
  EXPECT_EQ(spinwatch.wait_exit(), 0);
  EXPECT_EQ(spinwatch.out(), "Listening to " + url + ".\n\n Exiting\n");
}

}  // namespace
}  // namespace spinwatch
