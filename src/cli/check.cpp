#include "cli/check.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/template_file.h"
#include "output/time_text.h"
#include "output/track_writer.h"
#include "spinwatch/metadata.h"

namespace spinwatch::cli {
namespace {

struct Sample {
  const char* what;
  MetadataList fields;
  std::chrono::milliseconds offset;  // into the broadcast, by the stream's clock
};

// Tracks that find the usual faults: a field the text does not expect or
// expects and misses, and values that need escaping.
const std::vector<Sample>& samples() {
  static const std::vector<Sample> list = {
      {"every common field",
       {{"artist", "Nina Example"},
        {"title", "Morning Light"},
        {"album", "Field Recordings"},
        {"albumartist", "Nina Example"},
        {"year", "2024"},
        {"track", "3"},
        {"disc", "1"},
        {"genre", "House"},
        {"comment", "Extended mix"},
        {"composer", "N. Example"}},
       std::chrono::milliseconds(0)},
      {"only a title", {{"title", "Untitled Dub"}}, std::chrono::milliseconds(245'500)},
      {"markup characters",
       {{"artist", "Tom & Jerry's <Band>"}, {"title", "\"Quotes\" & <b>tags</b> &amp; more"}},
       std::chrono::milliseconds(3'723'250)},
  };
  return list;
}

std::string field_names(const MetadataList& fields) {
  std::string names;
  for (const auto& [name, value] : fields) names += (names.empty() ? "" : ", ") + name;
  return names;
}

// Each line of `text` indented, so that the rendered text stands apart.
std::string indented(const std::string& text) {
  if (text.empty()) return "  (empty)\n";
  std::istringstream lines(text);
  std::string out;
  for (std::string line; std::getline(lines, line);) out += "  " + line + "\n";
  return out;
}

}  // namespace

int check(const ParsedOptions& options, std::ostream& out, std::ostream& err) {
  // The writer's settings as a run would have them, but quiet and with no
  // output file, so nothing on disk changes; it prints its own messages (an
  // empty format or template) on `out`.
  OutputOptions settings = options.listener;
  if (!settings.template_name.empty()) {
    settings.template_ = _read_template_file(settings.template_name, out);
    if (!settings.template_) return 1;
  }
  const std::optional<std::string>& template_text = settings.template_;
  const bool file = template_text || (settings.outfile && !settings.outfile->empty());
  settings.quiet = true;
  settings.outfile = std::nullopt;
  settings.setlist = std::nullopt;
  output::TrackWriter writer(settings, out);
  if (settings.output_format.empty() || (template_text && template_text->empty())) return 1;

  if (template_text) {
    // What an empty output file holds from the start (a page that reloads
    // itself needs this). A template that needs a track leaves the file
    // empty until the first one, which is no fault.
    out << "Output file before the first track, when it is empty at start:\n";
    try {
      out << indented(writer.file_text());
    } catch (const std::exception& failure) {
      out << "  (left empty until the first track: " << failure.what() << ")\n";
    }
    out << '\n';
  }

  // The samples come as one stream would bring them, starting now: at every
  // run the times are today's, in the machine's own zone.
  const auto arrival = std::chrono::steady_clock::now();
  const auto wall = std::chrono::system_clock::now();
  std::size_t number = 0;
  for (const Sample& sample : samples()) {
    ++number;
    out << fmt::format("Sample track {} ({}) at {}: {}\n", number, sample.what,
                       output::offset_text(sample.offset), field_names(sample.fields));
    try {
      writer.update(sample.fields, output::TrackStamp{.connection = 1,
                                                      .stream_position = sample.offset,
                                                      .arrival = arrival + sample.offset,
                                                      .wall = wall + sample.offset});
      if (!options.listener.quiet) {
        const std::string line = writer.newest_track_string();
        out << "Console line:\n"
            << (line.empty() ? "  (nothing: the line is empty)\n" : indented(line));
      }
      if (file) out << "Output file:\n" << indented(writer.file_text());
    } catch (const std::exception& failure) {
      out << std::flush;
      err << fmt::format("{}: check failed at sample track {}: {}", PROGRAM_NAME, number,
                         failure.what())
          << std::endl;
      return 1;
    }
    out << '\n';
  }
  out << "Every sample track rendered without an error." << std::endl;
  return 0;
}

}  // namespace spinwatch::cli
