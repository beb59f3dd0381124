#include <iostream>
#include <string_view>

#include "spinwatch/version.h"

// Until the command line is built the program only knows its version.
int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "-v" || std::string_view(argv[1]) == "--version")) {
    std::cout << "spinwatch " << spinwatch::VERSION << '\n';
    return 0;
  }
  std::cerr << "spinwatch: not ready yet; only -v works\n";
  return 1;
}
