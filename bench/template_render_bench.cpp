// Renders of a prepared Template, as the track writer makes one per track.
#include <benchmark/benchmark.h>

#include <string>

#include "template/template.h"

namespace {

using spinwatch::lang::Value;
using spinwatch::template_::NamedValues;
using spinwatch::template_::Template;

// Only artist and title are set, so album and year in ten_expressions have no value here.
NamedValues track_values() {
  return {{"artist", Value::str("Daft & Punk")}, {"title", Value::str("Around the <World>")}};
}

void run(benchmark::State& state, const std::string& format) {
  Template format_template(format);
  const NamedValues values = track_values();
  // The result is dropped: this render does the one-time preparation, so the loop times only the
  // renders after it.
  format_template.render(values);  // prepares
  for (auto _ : state) {
    benchmark::DoNotOptimize(format_template.render(values));
  }
  // Each iteration makes one render, so iterations over elapsed time is the render rate.
  state.counters["renders/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void default_format(benchmark::State& state) { run(state, "{{artist}} - {{title}}"); }

void ten_expressions(benchmark::State& state) {
  // With these values title[-7:] picks "<World>" and len(title) is 18.
  run(state,
      "{{artist}} - {{title}} [{{ artist.upper() }}] {{!artist}} {{ title[-7:] }} "
      "{{ get('album', 'n/a') }} {{ defined('year') }} {{ artist + ' / ' + title }} "
      "{{ 'live' if artist else 'none' }} {{ '%s/%s' % (artist, len(title)) }}");
}

}  // namespace

BENCHMARK(default_format);
BENCHMARK(ten_expressions);
