// Uses spinwatch as a library: listens for a broadcast and prints every list of
// comment fields that arrives, with no console lines and no output file of its
// own. Ctrl-C stops serving and start() returns.
//
//   print_tracks [PORT]

#include <spinwatch/listener.h>
#include <spinwatch/version.h>

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
  spinwatch::ListenerOptions options;
  options.quiet = true;  // the callback below does the reporting
  if (argc > 1) options.port = std::atoll(argv[1]);
  options.custom_callback = [](const spinwatch::MetadataList& metadata) {
    std::cout << "Comment header with " << metadata.size() << " fields:" << '\n';
    for (const auto& [name, value] : metadata) std::cout << "  " << name << " = " << value << '\n';
    std::cout << std::flush;
  };

  std::cout << "print_tracks on spinwatch " << spinwatch::VERSION << ", port " << options.port
            << std::endl;
  spinwatch::Listener listener(options);
  listener.start();
  std::cout << "Stopped." << std::endl;
  return EXIT_SUCCESS;
}
