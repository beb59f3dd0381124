// Includes point down the pipeline only: cli -> listener -> intake | output ->
// template -> lang -> text, with platform usable from the layers above template
// and itself using nothing but text. Template and the language use text alone:
// what they need of the system (the Ctrl-C check) is handed in from output. The
// public headers (include/spinwatch/) lie below them all, but for listener.h,
// which is the command line's alone. A header from a layer above, or from a
// sibling layer, is a design fault that this test names by file and line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layer of a path below src/ ("lang/lib/arguments.h" -> "lang"); files
// directly in src/ (the composition root) are the "listener" layer.
std::string layer_of(const std::string& path) {
  auto slash = path.find('/');
  if (slash == std::string::npos) return "listener";
  return path.substr(0, slash);
}

// Lower numbers sit higher in the pipeline. Layers with the same number are
// siblings and may not include each other.
std::optional<int> rank_of(const std::string& layer) {
  static const std::vector<std::pair<std::string, int>> ranks = {
      {"cli", 0},      {"listener", 1}, {"intake", 2}, {"output", 2},
      {"template", 3}, {"lang", 4},     {"text", 6},
  };
  for (const auto& [name, rank] : ranks)
    if (name == layer) return rank;
  return std::nullopt;
}

// Whether a file in layer `from` may include a header of layer `to`.
bool may_include(const std::string& from, const std::string& to) {
  if (from == to) return true;
  if (to == "platform") return from != "text" && from != "lang" && from != "template";
  if (from == "platform") return to == "text";
  auto f = rank_of(from), t = rank_of(to);
  return f && t && *f < *t;
}

TEST(Layering, EverySourceIncludesOnlyLayersBelowIt) {
  const fs::path src = fs::path(SPINWATCH_SOURCE_DIR) / "src";
  const std::regex include_line(R"(^\s*#\s*include\s*"([^"]+)\")");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    auto ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    ++files;
    const std::string relative = fs::relative(entry.path(), src).generic_string();
    const std::string from = layer_of(relative);
    EXPECT_TRUE(rank_of(from) || from == "platform")
        << relative << " is in a folder that has no place in the layer list";
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      const std::string header = m[1];
      // The public interface lies at the bottom, open to every layer, but for
      // the composition root's own header.
      if (header.rfind("spinwatch/", 0) == 0) {
        EXPECT_TRUE(header != "spinwatch/listener.h" || from == "cli" || from == "listener")
            << "src/" << relative << ":" << number
            << " includes \"spinwatch/listener.h\": only the command line and the listener may;"
               " the options and failures are in spinwatch/listener_options.h and "
               "spinwatch/failure.h";
        continue;
      }
      EXPECT_TRUE(may_include(from, layer_of(header)))
          << "src/" << relative << ":" << number << " includes \"" << header << "\": layer " << from
          << " may not use layer " << layer_of(header)
          << "; move the shared piece down or pass it in from above";
    }
  }
  EXPECT_GT(files, 50) << "no sources found under " << src;
}

}  // namespace
