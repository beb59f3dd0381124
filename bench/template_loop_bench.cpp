// One template that loops over a long history, rendered by the template
// engine: the program side of bench/template_loop.py, which times the same
// records in Jinja2 and in a plain Python loop and compares the texts.
//
//   template_loop_bench --template FILE --records FILE [--out FILE] [--runs N]
//                       [--scatter] [--touch]
//
// The records file holds one record per line, fields separated by tabs:
// artist, title, and the album only when the record has one. The history is
// handed to the template as `history`, a list of dicts. Prints the best render
// time of --runs renders (after one that prepares the template) as
// "best_ms=...", and as "hand_ms=..." the best time of a loop written by hand in
// C++ that makes the same text from the same records: the least a render of
// this template can cost. --out writes the rendered text. Exits 1 when the two
// texts differ.
//
// --scatter first allocates some 200,000 blocks of odd sizes and frees three in
// four of them at random, so that whatever the records, the prepared template
// and the renders then take from the general heap lands in holes spread over a
// large heap, as in a process that has run for a while; without it, in fresh,
// dense memory. The program also prints the minor page faults per timed render
// ("faults=") and, with --touch, the memory one more render touched
// ("touched_kib=": what the kernel saw referenced after its referenced bits were
// cleared, Linux only; a rough count on a virtual machine).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <sys/resource.h>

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

// Frees three in four of many odd-sized blocks, keeping the rest for the life
// of the process: later allocations fall into the holes between them.
std::vector<void*> scatter_heap() {
  std::vector<void*> kept;
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<void*> blocks(200'000);
  for (void*& block : blocks) block = std::malloc(8 + next() % 1'000);
  for (void* block : blocks) {
    if (next() % 4 == 0) {
      kept.push_back(block);
    } else {
      std::free(block);
    }
  }
  return kept;
}

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The kibibytes of memory referenced since the last clear, summed over the
// process's mappings; -1 where /proc does not tell.
long referenced_kib() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Referenced:", 0) == 0) return std::atol(line.c_str() + 11);
  }
  return -1;
}

bool clear_referenced() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "1"); }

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

// As the program hands its history to a template: the records share their
// keys.
Value history_of(const std::string& records) {
  const Value artist = Value::str("artist");
  const Value title = Value::str("title");
  const Value album = Value::str("album");
  std::vector<Value> history;
  for (const std::string& line : split(records, '\n')) {
    if (line.empty()) continue;
    const std::vector<std::string> fields = split(line, '\t');
    std::vector<std::pair<Value, Value>> record{{artist, Value::str(fields.at(0))},
                                                {title, Value::str(fields.at(1))}};
    if (fields.size() > 2) record.emplace_back(album, Value::str(fields[2]));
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
  bool scatter = false;
  bool touch = false;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--scatter") {
      scatter = true;
      continue;
    }
    if (arg == "--touch") {
      touch = true;
      continue;
    }
    if (i + 1 == argc) {
      usage = true;
      break;
    }
    ++i;
    if (arg == "--template") {
      template_text = read_file(argv[i]);
    } else if (arg == "--records") {
      records = read_file(argv[i]);
    } else if (arg == "--out") {
      out_path = argv[i];
    } else if (arg == "--runs") {
      runs = std::max(1, std::atoi(argv[i]));
    } else {
      usage = true;
    }
  }
  if (usage || template_text.empty() || records.empty()) {
    std::fprintf(stderr,
                 "usage: %s --template FILE --records FILE [--out FILE] [--runs N] [--scatter] "
                 "[--touch]\n",
                 argv[0]);
    return 2;
  }

  const std::vector<void*> scattered = scatter ? scatter_heap() : std::vector<void*>();
  Template history_template(template_text);
  const NamedValues values{{"history", history_of(records)}};
  std::string text = history_template.render(values);  // prepares the template
  const long faults_before = minor_faults();
  const double best = best_seconds(runs, [&] { text = history_template.render(values); });
  const double faults = static_cast<double>(minor_faults() - faults_before) / runs;
  long touched = -1;
  if (touch && clear_referenced()) {
    text = history_template.render(values);
    touched = referenced_kib();
  }
  const std::vector<Record> parsed = records_of(records);
  std::string by_hand;
  const double hand = best_seconds(runs, [&] { by_hand = hand_loop(parsed); });
  if (!out_path.empty()) std::ofstream(out_path, std::ios::binary) << text;
  fmt::print("best_ms={:.3f} hand_ms={:.3f} out_bytes={} faults={:.1f}", best * 1e3, hand * 1e3,
             text.size(), faults);
  if (touch) fmt::print(" touched_kib={}", touched);
  fmt::print("\n");
  if (by_hand != text) {
    std::fprintf(stderr, "template_loop_bench: the hand-written loop made a different text\n");
    return 1;
  }
  return 0;
}
