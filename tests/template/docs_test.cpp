// Renders every example of docs/templates.md and compares it with the output
// shown next to it, so that the user documentation cannot drift from the
// engine. Conventions of that file:
//   ```values      statements that define the names of the examples after it
//   ```format      a format text (one line); next comes
//   ```console     the line that the program prints for it (decoded, as the
//                  console shows it)
//   ```template [file]  a template file; next comes
//   ```output      the file that it writes
// A file path after `template` names a copy under the source tree that must
// hold the same text (the shipped examples).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "template/template.h"
#include "text/html_unescape.h"

namespace spinwatch::template_ {
namespace {

struct Block {
  std::string kind;
  std::string argument;
  std::string content;
  int line = 0;  // of the opening fence
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<Block> fenced_blocks(const std::string& markdown) {
  std::vector<Block> blocks;
  std::istringstream in(markdown);
  std::string line;
  int number = 0;
  Block* open = nullptr;
  while (std::getline(in, line)) {
    ++number;
    if (open) {
      if (line == "```") {
        open = nullptr;
      } else {
        open->content += line + "\n";
      }
    } else if (line.starts_with("```")) {
      std::istringstream info(line.substr(3));
      Block block;
      info >> block.kind >> block.argument;
      block.line = number;
      blocks.push_back(block);
      open = &blocks.back();
    }
  }
  EXPECT_EQ(open, nullptr) << "a fenced block is not closed";
  return blocks;
}

// The values block becomes a code block in front of the example: it outputs
// nothing and defines its names in the rendering environment.
std::string render_example(const std::string& values, const std::string& source) {
  std::string prefix = values.empty() ? "" : "<%\n" + values + "%>\n";
  return Template(prefix + source).render();
}

TEST(Docs, EveryExampleRendersAsShown) {
  const std::string docs = std::string(SPINWATCH_SOURCE_DIR) + "/docs/templates.md";
  auto blocks = fenced_blocks(read_file(docs));
  std::string values;
  int formats = 0;
  int templates = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& block = blocks[i];
    if (block.kind == "values") {
      values = block.content;
      continue;
    }
    if (block.kind != "format" && block.kind != "template") continue;
    const std::string shown_kind = block.kind == "format" ? "console" : "output";
    if (i + 1 >= blocks.size() || blocks[i + 1].kind != shown_kind) {
      ADD_FAILURE() << "docs line " << block.line << ": the " << block.kind
                    << " example is not followed by a " << shown_kind << " block";
      continue;
    }
    const std::string& shown = blocks[i + 1].content;
    try {
      if (block.kind == "format") {
        ++formats;
        ASSERT_TRUE(block.content.ends_with("\n"));
        std::string format = block.content.substr(0, block.content.size() - 1);
        EXPECT_EQ(text::html_unescape(render_example(values, format)) + "\n", shown)
            << "docs line " << block.line;
      } else {
        ++templates;
        EXPECT_EQ(render_example(values, block.content), shown) << "docs line " << block.line;
        if (!block.argument.empty()) {
          EXPECT_EQ(read_file(std::string(SPINWATCH_SOURCE_DIR) + "/" + block.argument),
                    block.content)
              << "docs line " << block.line << ": " << block.argument
              << " differs from the example";
        }
      }
    } catch (const std::exception& error) {
      ADD_FAILURE() << "docs line " << block.line << ": " << error.what();
    }
  }
  EXPECT_GT(formats, 0);
  EXPECT_GT(templates, 0);
}

}  // namespace
}  // namespace spinwatch::template_
