/*
 * Splits each data line at its raw tabs, then unescapes the fields one by one, so an escaped tab
 * inside a field never splits it.
 */
#pragma once
// Reads the golden data that tools/oracle.py writes from CPython's answers:
// one case per line, tab-separated fields with \\ \t \n \r escaped.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace spinwatch::lang::lib::testing {

struct GoldenRow {
  int line = 0;
  std::vector<std::string> fields;
};

inline std::string unescape_field(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash ending the text is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char ch = text[++i];
    // Any other character stands for itself, which turns a doubled backslash into one.
    out += ch == 't' ? '\t' : ch == 'n' ? '\n' : ch == 'r' ? '\r' : ch;
  }
  return out;
}

inline std::vector<GoldenRow> read_golden(const std::string& name) {
  std::ifstream in(std::string(SPINWATCH_FIXTURES_DIR) + "/lang/" + name, std::ios::binary);
  // A failed open doesn't stop here: the caller gets no rows.
  EXPECT_TRUE(in) << "missing golden file " << name << " (run tools/oracle.py)";
  std::vector<GoldenRow> rows;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Skipped lines count too, so a row's number matches the file.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    GoldenRow row;
    row.line = number;
    std::size_t start = 0;
    for (;;) {
      std::size_t tab = line.find('\t', start);
      // Without a further tab, npos - start still reaches the line's end.
      row.fields.push_back(unescape_field(line.substr(start, tab - start)));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Text that isn't a number gives 0.
inline double golden_double(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace spinwatch::lang::lib::testing
