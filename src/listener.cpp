#include "spinwatch/listener.h"

#include <fmt/format.h>

#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "intake/any_source.h"
#include "intake/request_handler.h"
#include "intake/stream_follower.h"
#include "intake/stream_url.h"
#include "output/overlay/web_server.h"
#include "output/track_writer.h"
#include "platform/interrupt.h"
#include "platform/tcp_server.h"
#include "spinwatch/failure.h"

namespace spinwatch {
namespace {

void serve(const ListenerOptions& o, const intake::CallbackList& callbacks,
           std::optional<output::overlay::WebServer>& web);
void follow(const intake::StreamUrl& url, const intake::CallbackList& callbacks,
            std::optional<output::overlay::WebServer>& web);

}  // namespace

std::string web_port_conflict(const ListenerOptions& o) {
  // Listening to a stream (`from`) binds no port of its own.
  if (!o.web_port || *o.web_port == 0 || o.port == 0 || o.from) return "";
  if (*o.web_port == o.port) {
    return fmt::format(
        "--web-port {} is the port that sources connect to (-p); give the overlay "
        "a port of its own",
        *o.web_port);
  }
  if (o.any_source && *o.web_port == o.port + 1) {
    return fmt::format(
        "--web-port {} is the port after -p {}, where Shoutcast-style sources "
        "connect with --any-source; give the overlay another port",
        *o.web_port, o.port);
  }
  return "";
}

// Stores the settings unchanged: nothing is checked or opened before start().
Listener::Listener(ListenerOptions options) : options_(std::move(options)) {}

void Listener::start() {
  const ListenerOptions& o = options_;
  if (const std::string conflict = web_port_conflict(o); !conflict.empty())
    throw WebBindError("Cannot open the browser overlay: " + conflict);
  intake::CallbackList callbacks;
  // A URL that cannot be read fails before anything is made or printed.
  const std::optional<intake::StreamUrl> from =
      o.from ? std::optional(intake::parse_stream_url(*o.from)) : std::nullopt;

  // A writer whenever there is something to write: the console, or a file
  // (even one named by empty text, which the writer then leaves alone); and
  // for the overlay, which shows what the writer accepted. The overlay's server
  // runs on its own thread; the one place where the two threads meet is the
  // post that hands it each track the writer accepted.
  std::optional<output::overlay::WebServer> web;
  output::overlay::UpdateMaker updates;
  std::optional<output::TrackWriter> writer;
  if (o.outfile || !o.quiet || o.web_port || o.setlist) {
    writer.emplace(o, std::cout,
                   [&web, &updates](const output::TrackHistory& tracks,
                                    const std::shared_ptr<const std::string>& written) {
                     if (web) web->publish(updates.make(tracks, written));
                   });
    callbacks.push_back([&writer](const MetadataList& metadata, const intake::StreamPlace& place) {
      writer->update(metadata, output::TrackStamp{.connection = place.connection,
                                                  .stream_position = place.position});
    });
  }
  if (o.web_port) {
    web.emplace(output::overlay::WebServerOptions{
        .host = o.web_host,
        .port = *o.web_port,
        .output_file = o.outfile,
        .output_from_template = writer->renders_template(),
        .output_text = writer->written_text(),
    });
  }

  if (!o.quiet) {
    if (from) {
      std::cout << "Listening to " << from->text() << "." << std::endl;
    } else {
      std::cout << "Listening on port " << o.port << "." << std::endl;
    }
    if (o.outfile && !o.outfile->empty()) std::cout << "Outputting to " << *o.outfile << std::endl;
    if (o.setlist && !o.setlist->empty()) {
      std::cout << "Writing the setlist to " << *o.setlist << std::endl;
    }
    if (web) std::cout << "Browser overlay at " << web->url() << std::endl;
    if (o.any_source && !from) {
      std::cout << "Shoutcast-style sources on port " << o.port + 1 << "." << std::endl;
    }
  }

  if (o.custom_callback) callbacks.push_back(o.custom_callback);

  if (from) {
    follow(*from, callbacks, web);
  } else {
    serve(o, callbacks, web);
  }
  // Ctrl-C ends the overlay too: its connections close and its thread is joined.
  web.reset();

  // Serving and following end only for an interrupt. The program ends itself
  // here with its exit line; a library caller gets start() back.
  if (platform::interrupt::program_handler_installed()) platform::interrupt::exit_program();
}

namespace {

void serve(const ListenerOptions& o, const intake::CallbackList& callbacks,
           std::optional<output::overlay::WebServer>& web) {
  const intake::RequestHandlerFactory factory = intake::create_request_handler(callbacks);

  // The library's SIGINT handler (unless the program's own is in place) lives
  // exactly as long as serving; the server is closed before anything else.
  try {
    platform::interrupt::LibraryInterruptScope interrupts;
    platform::TcpServer server(o.port, platform::interrupt::wake_fd());
    // Port 0 lets the system choose for both.
    if (o.any_source) server.open_side_door(o.port == 0 ? 0 : o.port + 1);
    if (web) web->start();
    if (o.any_source) {
      server.serve_guests(intake::create_any_source_guests(callbacks, o.password));
    } else {
      server.serve([&factory](platform::Connection& connection) { factory(connection)->handle(); });
    }
    server.close();
  } catch (const platform::PortUnavailable& unavailable) {
    throw BindError(unavailable.port(), unavailable.reason());
  }
}

// No port is opened: the stream is listened to, until Ctrl-C.
void follow(const intake::StreamUrl& url, const intake::CallbackList& callbacks,
            std::optional<output::overlay::WebServer>& web) {
  platform::interrupt::LibraryInterruptScope interrupts;
  if (web) web->start();
  intake::StreamFollower follower(url, callbacks, std::cerr, intake::default_connector(),
                                  intake::default_pause());
  try {
    follower.run();
  } catch (const platform::Interrupted&) {
  }
}

}  // namespace

}  // namespace spinwatch
