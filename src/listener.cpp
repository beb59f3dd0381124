#include "spinwatch/listener.h"

#include <iostream>
#include <optional>
#include <utility>

#include "intake/request_handler.h"
#include "output/track_writer.h"
#include "platform/interrupt.h"
#include "platform/tcp_server.h"

namespace spinwatch {

// Stores the settings unchanged: nothing is checked or opened before start().
Listener::Listener(ListenerOptions options) : options_(std::move(options)) {}

void Listener::start() {
  const ListenerOptions& o = options_;
  intake::CallbackList callbacks;

  // A writer whenever there is something to write: the console, or a file
  // (even one named by empty text, which the writer then leaves alone).
  std::optional<output::TrackWriter> writer;
  if (o.outfile || !o.quiet) {
    writer.emplace(output::TrackWriterOptions{
        .quiet = o.quiet,
        .output_format = o.output_format,
        .outfile = o.outfile,
        .template_ = o.template_,
        .append = o.append,
        .max_tracks = o.max_tracks,
        .template_name = o.template_name,
    });
    callbacks.push_back([&writer](const MetadataList& metadata) { writer->update(metadata); });
  }

  if (!o.quiet) {
    std::cout << "Listening on port " << o.port << "." << std::endl;
    if (o.outfile && !o.outfile->empty()) std::cout << "Outputting to " << *o.outfile << std::endl;
  }

  if (o.custom_callback) callbacks.push_back(o.custom_callback);

  const intake::RequestHandlerFactory factory = intake::create_request_handler(callbacks);

  // The library's SIGINT handler (unless the program's own is in place) lives
  // exactly as long as serving; the server is closed before anything else.
  {
    platform::interrupt::LibraryInterruptScope interrupts;
    platform::TcpServer server(o.port, platform::interrupt::wake_fd());
    server.serve([&factory](platform::Connection& connection) { factory(connection)->handle(); });
    server.close();
  }

  // serve() returns only for an interrupt. The program ends itself here with
  // its exit line; a library caller gets start() back.
  if (platform::interrupt::program_handler_installed()) platform::interrupt::exit_program();
}

}  // namespace spinwatch
