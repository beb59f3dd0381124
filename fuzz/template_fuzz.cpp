// Prepares and renders arbitrary template text with values taken from the
// input: the text is everything before the first NUL byte, and each further
// NUL-separated piece becomes a value (str, bytes or int, chosen by its first
// byte) named by its position. Only the template language's own failures may
// come out; a render of UTF-8 text that succeeds gives UTF-8, and rendering
// twice with the same values succeeds or fails both times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lang/error.h"
#include "lang/namespace.h"
#include "lang/program.h"
#include "template/render_names.h"
#include "template/scanner.h"
#include "template/template.h"
#include "text/utf8.h"

namespace {

using namespace spinwatch;

constexpr const char* NAMES[] = {"artist", "title", "album", "genre", "date", "x", "_y", "n"};

template_::NamedValues values_from(std::string_view rest) {
  template_::NamedValues values;
  std::size_t index = 0;
  while (!rest.empty() && index < std::size(NAMES)) {
    const std::size_t end = std::min(rest.find('\0'), rest.size());
    std::string_view piece = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    lang::Value value = lang::Value::none();
    if (!piece.empty()) {
      const char kind = piece.front();
      piece.remove_prefix(1);
      if (kind % 3 == 0) {
        value = lang::Value::bytes(std::string(piece));
      } else if (kind % 3 == 1) {
        std::uint64_t number = 0;
        for (char c : piece.substr(0, 8)) number = number * 256 + static_cast<unsigned char>(c);
        value = lang::Value::integer(static_cast<std::int64_t>(number));
      } else {
        value = lang::Value::str(text::is_valid_utf8(piece) ? std::string(piece) : std::string());
      }
    }
    values.emplace_back(NAMES[index++], value);
  }
  return values;
}

// Template::render's steps, with lower limits: a template may loop for 100
// million steps or fill 64 MiB, which under the sanitizers takes longer than
// a fuzzing run can wait for one input, and reaching a limit is no finding.
bool render(const lang::Program& program, const template_::NamedValues& values, std::string& out) {
  lang::Namespace env;
  for (const auto& [name, value] : values) env.set(name, value);
  template_::RebaseRequest rebase;
  template_::define_render_names(env, rebase);
  std::vector<std::string> output;
  try {
    lang::run(program, env, output, lang::Limits{.max_steps = 1'000'000, .max_memory = 8u << 20});
    if (rebase.requested) template_::finish_rebase(rebase);
  } catch (const lang::Error&) {
    return false;
  } catch (const template_::TemplateError&) {
    return false;
  }
  out.clear();
  for (const auto& piece : output) out += piece;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = std::min(input.find('\0'), input.size());
  const std::string source(input.substr(0, end));
  const template_::NamedValues values = values_from(input.substr(std::min(end + 1, size)));
  try {
    template_::Template checked(source);  // refuses only an empty text
  } catch (const template_::TemplateError&) {
    if (!source.empty()) std::abort();
    return 0;
  }
  std::shared_ptr<const lang::Program> program;
  try {
    program = lang::compile(template_::scan_template(source));
  } catch (const lang::Error&) {
    return 0;
  }
  std::string first, second;
  const bool ok = render(*program, values, first);
  // Template files are checked to be UTF-8 when read; only then must the
  // output be UTF-8 too.
  if (ok && text::is_valid_utf8(source) && !text::is_valid_utf8(first)) std::abort();
  // The same outcome again (not the same text: a function's repr shows its
  // address).
  if (ok != render(*program, values, second)) std::abort();
  return 0;
}
