// Cost of one accepted track as the history grows: every update renders the
// whole history again and rewrites the file, so the time per update divided
// by the history length (the "per_track" counter) should stay flat.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "output/track_writer.h"

namespace spinwatch::output {

class TrackWriterProbe {
 public:
  static void add(TrackWriter& writer, TrackRecord record) {
    writer.tracks_.add(std::move(record));
  }
};

namespace {

MetadataList header(std::int64_t n) {
  return {{"artist", "Artist " + std::to_string(n)},
          {"title", "Title & more " + std::to_string(n)},
          {"album", "Album"},
          {"year", "2024"}};
}

void run(benchmark::State& state, std::optional<std::string> template_text) {
  const std::int64_t length = state.range(0);
  std::string dir = (std::filesystem::temp_directory_path() / "spinwatch-bench-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("cannot make a temporary directory");
    return;
  }
  std::ostream discard(nullptr);
  OutputOptions options;
  options.quiet = true;
  options.outfile = dir + "/now-playing.txt";
  options.template_ = std::move(template_text);
  options.append = true;
  options.max_tracks = length;
  TrackWriter writer(options, discard);
  for (std::int64_t n = 1; n < length; ++n) TrackWriterProbe::add(writer, TrackRecord(header(n)));
  writer.update(header(length));  // the history is now full: every update below costs the same

  std::int64_t n = length;
  for (auto _ : state) writer.update(header(++n));

  state.counters["per_track"] = benchmark::Counter(
      static_cast<double>(length),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::filesystem::remove_all(dir);
}

void BM_UpdateWithFormat(benchmark::State& state) { run(state, std::nullopt); }

void BM_UpdateWithTemplate(benchmark::State& state) {
  run(state,
      "% for t in tracks:\n"
      "{{t['artist']}} - {{t['title']}} ({{t.get('album', '')}})\n"
      "% end\n");
}

}  // namespace

BENCHMARK(BM_UpdateWithFormat)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateWithTemplate)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace spinwatch::output
