// One template that loops over a long history, rendered by the template
// engine: the program side of bench/template_loop.py, which times the same
// records in Jinja2 and in a plain Python loop and compares the texts.
//
//   template_loop_bench --template FILE --records FILE [--out FILE] [--runs N]
//
// The records file holds one record per line, fields separated by tabs:
// artist, title, and the album only when the record has one. The history is
// handed to the template as `history`, a list of dicts. Prints the best render
// time of --runs renders (after one that prepares the template) as
// "best_ms=...", and as "hand_ms=..." the best time of a loop written by hand in
// C++ that makes the same text from the same records: the least a render of
// this template can cost. --out writes the rendered text. Exits 1 when the two
// texts differ.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "lang/value.h"
#include "template/template.h"
#include "text/html_escape.h"

namespace {

using spinwatch::lang::Value;
using spinwatch::template_::NamedValues;
using spinwatch::template_::Template;

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "template_loop_bench: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

struct Record {
  std::string artist;
  std::string title;
  std::optional<std::string> album;
};

std::vector<Record> records_of(const std::string& records) {
  std::vector<Record> parsed;
  for (const std::string& line : split(records, '\n')) {
    if (line.empty()) continue;
    const std::vector<std::string> fields = split(line, '\t');
    parsed.push_back(
        {fields.at(0), fields.at(1), fields.size() > 2 ? std::optional(fields[2]) : std::nullopt});
  }
  return parsed;
}

// bench/history.tpl, written out by hand.
std::string hand_loop(const std::vector<Record>& records) {
  std::string out;
  std::size_t n = 0;
  for (const Record& record : records) {
    fmt::format_to(std::back_inserter(out), "{}. ", ++n);
    spinwatch::text::html_escape_to(out, record.artist);
    out += " - ";
    spinwatch::text::html_escape_to(out, record.title);
    if (record.album) {
      out += " [";
      spinwatch::text::html_escape_to(out, *record.album);
      out += ']';
    }
    out += '\n';
  }
  return out;
}

template <typename Render>
double best_seconds(int runs, Render render) {
  double best = 1e300;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    render();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

Value history_of(const std::string& records) {
  std::vector<Value> history;
  for (const std::string& line : split(records, '\n')) {
    if (line.empty()) continue;
    const std::vector<std::string> fields = split(line, '\t');
    std::vector<std::pair<Value, Value>> record{{Value::str("artist"), Value::str(fields.at(0))},
                                                {Value::str("title"), Value::str(fields.at(1))}};
    if (fields.size() > 2) record.emplace_back(Value::str("album"), Value::str(fields[2]));
    history.push_back(Value::dict(std::move(record)));
  }
  return Value::list(std::move(history));
}

}  // namespace

int main(int argc, char** argv) {
  std::string template_text;
  std::string records;
  std::string out_path;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--template") {
      template_text = read_file(argv[i + 1]);
    } else if (arg == "--records") {
      records = read_file(argv[i + 1]);
    } else if (arg == "--out") {
      out_path = argv[i + 1];
    } else if (arg == "--runs") {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else {
      std::fprintf(stderr, "usage: %s --template FILE --records FILE [--out FILE] [--runs N]\n",
                   argv[0]);
      return 2;
    }
  }
  if (argc % 2 == 0 || template_text.empty() || records.empty()) {
    std::fprintf(stderr, "usage: %s --template FILE --records FILE [--out FILE] [--runs N]\n",
                 argv[0]);
    return 2;
  }

  Template history_template(template_text);
  const NamedValues values{{"history", history_of(records)}};
  std::string text = history_template.render(values);  // prepares the template
  const double best = best_seconds(runs, [&] { text = history_template.render(values); });
  const std::vector<Record> parsed = records_of(records);
  std::string by_hand;
  const double hand = best_seconds(runs, [&] { by_hand = hand_loop(parsed); });
  if (!out_path.empty()) std::ofstream(out_path, std::ios::binary) << text;
  fmt::print("best_ms={:.3f} hand_ms={:.3f} out_bytes={}\n", best * 1e3, hand * 1e3, text.size());
  if (by_hand != text) {
    std::fprintf(stderr, "template_loop_bench: the hand-written loop made a different text\n");
    return 1;
  }
  return 0;
}
