#!/usr/bin/env python3
"""Generates spinwatch's Unicode tables from CPython 3.11's own answers.

The template language promises CPython 3.11's str methods, and comment names are
lower-cased as str.lower() does it; both read these tables, so they follow
CPython's Unicode version (14.0) and CPython's definitions exactly. Every value
comes from what CPython's str methods and unicodedata answer for each code
point, never from a second reading of the Unicode files.

Writes:
  src/text/unicode_tables.cpp        properties and full case mappings of every
                                     code point, in two-level tables
  src/text/unicode_names_table.cpp   character names and aliases for \\N{...}
  tests/fixtures/text/unicode.txt    what CPython's str methods answer for every
                                     code point, as runs of equal answers
  tests/fixtures/text/names.txt      names (and near misses) with what CPython's
                                     \\N{...} makes of them

The name aliases (LINE FEED, BYTE ORDER MARK, ...) cannot be listed through
Python; their candidates come from Perl's copy of the Unicode 14.0 name list
(/usr/share/perl/5.36.0/unicore/Name.pl, part of Debian's perl), and only those
that CPython's unicodedata.lookup() resolves to that very character are kept.

Run by hand from anywhere with the machine's python3 (CPython 3.11):
  python3 tools/gen_unicode.py
"""

import collections
import pathlib
import random
import re
import sys
import unicodedata

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLES_PATH = ROOT / "src" / "text" / "unicode_tables.cpp"
NAMES_PATH = ROOT / "src" / "text" / "unicode_names_table.cpp"
GOLDEN_PATH = ROOT / "tests" / "fixtures" / "text" / "unicode.txt"
NAMES_GOLDEN_PATH = ROOT / "tests" / "fixtures" / "text" / "names.txt"
PERL_NAMES = pathlib.Path("/usr/share/perl/5.36.0/unicore/Name.pl")

UNICODE_VERSION = "14.0.0"
MAX_CODE_POINT = 0x10FFFF
SHIFT = 7  # code points per second-level block: 1 << SHIFT
MAX_NAME_WORDS = 32  # text/character_names.cpp holds one name's words in an array of this size

# Bits of CharRecord::flags; text/unicode_tables.h names them.
FLAG_BITS = [
    "alpha", "decimal", "digit", "numeric", "space", "printable", "upper", "lower",
    "title", "cased", "case_ignorable", "xid_start", "xid_continue", "line_break",
    "word", "lower_extended", "upper_extended", "title_extended", "fold_extended",
]
FLAG = {name: 1 << i for i, name in enumerate(FLAG_BITS)}

SIGMA = "\u03a3"
FINAL_SIGMA = "\u03c2"


def check_python():
    if unicodedata.unidata_version != UNICODE_VERSION:
        sys.exit("gen_unicode: this Python carries Unicode %s, the tables need %s "
                 "(CPython 3.11)" % (unicodedata.unidata_version, UNICODE_VERSION))


def char_flags(cp):
    """The character classes of one code point, as CPython's str methods show them."""
    c = chr(cp)
    category = unicodedata.category(c)
    title = category == "Lt"
    # istitle() of one character is true for upper-case and title-case letters.
    upper = c.istitle() and not title
    lower = c.islower()
    if c.isupper() != upper:
        sys.exit("gen_unicode: U+%04X is both upper and lower case" % cp)
    # Final sigma: 'A' c 'Σ' ends in ς when c is ignored or cased; c 'Σ' only when
    # c is cased and not ignored.
    case_ignorable = (("A" + c + SIGMA).lower()[-1] == FINAL_SIGMA
                      and (c + SIGMA).lower()[-1] != FINAL_SIGMA)
    # title() lower-cases what follows a cased character.
    cased = ("a" + c + "b").title()[-1] == "b"
    flags = 0
    for name, value in (
        ("alpha", c.isalpha()), ("decimal", c.isdecimal()), ("digit", c.isdigit()),
        ("numeric", c.isnumeric()), ("space", c.isspace()), ("printable", c.isprintable()),
        ("upper", upper), ("lower", lower), ("title", title), ("cased", cased),
        ("case_ignorable", case_ignorable), ("xid_start", c.isidentifier() and c != "_"),
        ("xid_continue", ("a" + c).isidentifier()),
        ("line_break", len(("a" + c + "b").splitlines()) == 2),
        ("word", category[0] in "LN" or c == "_"),
    ):
        if value:
            flags |= FLAG[name]
    return flags


def mappings(cp):
    c = chr(cp)
    return c.lower(), c.upper(), c.title(), c.casefold()


def decimal_value(cp):
    c = chr(cp)
    return int(c) if c.isdecimal() else -1


def build_records():
    """One record per distinct set of answers; a record index per code point."""
    extra = []  # code points of multi-character mappings
    extra_at = {}
    records = []
    record_at = {}
    index = []
    for cp in range(MAX_CODE_POINT + 1):
        flags = char_flags(cp)
        fields = []
        for kind, mapped in zip(("lower", "upper", "title", "fold"), mappings(cp)):
            if len(mapped) == 1:
                fields.append(ord(mapped) - cp)
                continue
            flags |= FLAG[kind + "_extended"]
            key = tuple(ord(m) for m in mapped)
            if key not in extra_at:
                extra_at[key] = len(extra)
                extra.extend(key)
            fields.append(extra_at[key] << 2 | len(key))
        record = (flags, *fields, decimal_value(cp))
        if record not in record_at:
            record_at[record] = len(records)
            records.append(record)
        index.append(record_at[record])
    return records, index, extra


def split_index(index):
    block_size = 1 << SHIFT
    blocks = []
    block_at = {}
    index1 = []
    for start in range(0, len(index), block_size):
        block = tuple(index[start:start + block_size])
        if block not in block_at:
            block_at[block] = len(blocks)
            blocks.append(block)
        index1.append(block_at[block])
    index2 = [entry for block in blocks for entry in block]
    return index1, index2


def c_type(values):
    top = max(values)
    return "std::uint8_t" if top < 256 else "std::uint16_t" if top < 65536 else "std::uint32_t"


def c_array(values, per_line=16):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def header(what):
    return ("// Generated by tools/gen_unicode.py from CPython %s (Unicode %s): %s.\n"
            "// Do not edit; run the script again instead.\n"
            "// clang-format off\n"
            % (sys.version.split()[0], unicodedata.unidata_version, what))


def write_tables(records, index, extra):
    index1, index2 = split_index(index)
    out = [header("character properties and case mappings"), """
#include "text/unicode_tables.h"

namespace spinwatch::text::tables {

const char kPythonVersion[] = "%s";
const char kUnicodeVersion[] = "%s";

namespace {

constexpr int kShift = %d;
""" % (sys.version.split()[0], unicodedata.unidata_version, SHIFT)]
    out.append("constexpr CharRecord kRecords[] = {")
    for flags, lower, upper, title, fold, decimal in records:
        out.append("    {0x%05x, %d, %d, %d, %d, %d}," % (flags, lower, upper, title, fold, decimal))
    out.append("};\n")
    out.append("// Record block of each run of %d code points." % (1 << SHIFT))
    out.append("constexpr %s kIndex1[] = {\n%s\n};\n" % (c_type(index1), c_array(index1)))
    out.append("// Record of each code point, block by block.")
    out.append("constexpr %s kIndex2[] = {\n%s\n};\n" % (c_type(index2), c_array(index2)))
    out.append("// The code points of the mappings that give several.")
    out.append("constexpr char32_t kCaseExtra[] = {\n%s\n};\n" % c_array(
        ["0x%04x" % v for v in extra], 8))
    out.append("""}  // namespace

const CharRecord& record(char32_t c) {
  if (c > 0x10FFFF) c = 0xFFFF;  // a noncharacter: nothing set, maps to itself
  unsigned block = kIndex1[c >> kShift];
  return kRecords[kIndex2[(block << kShift) | (c & ((1u << kShift) - 1))]];
}

const char32_t* case_extra(std::int32_t field) { return kCaseExtra + (field >> 2); }

}  // namespace spinwatch::text::tables
""")
    TABLES_PATH.write_text("\n".join(out))
    width = {"std::uint8_t": 1, "std::uint16_t": 2, "std::uint32_t": 4}
    size = (len(records) * 24 + len(index1) * width[c_type(index1)]
            + len(index2) * width[c_type(index2)] + len(extra) * 4)
    print("tables: %d records, %d blocks, %d extra code points, %d bytes"
          % (len(records), len(index2) >> SHIFT, len(extra), size))


# --- Names -------------------------------------------------------------------

# The jamo of Hangul syllable names (the Unicode standard's chapter 3); checked
# against every syllable's name below.
JAMO_L = ["G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S", "SS", "", "J", "JJ", "C", "K",
          "T", "P", "H"]
JAMO_V = ["A", "AE", "YA", "YAE", "EO", "E", "YEO", "YE", "O", "WA", "WAE", "OE", "YO", "U",
          "WEO", "WE", "WI", "YU", "EU", "YI", "I"]
JAMO_T = ["", "G", "GG", "GS", "N", "NJ", "NH", "D", "L", "LG", "LM", "LB", "LS", "LT", "LP",
          "LH", "M", "B", "BS", "S", "SS", "NG", "J", "C", "K", "T", "P", "H"]
HANGUL_FIRST, HANGUL_LAST = 0xAC00, 0xD7A3
UNIFIED = "CJK UNIFIED IDEOGRAPH-"
# Names made of a prefix and the code point in hex, stored as ranges. CPython
# keeps the unified ideographs apart (upper-case prefix and digits only); the
# others it compares like any name, ignoring case.
RANGE_PREFIXES = ["CJK COMPATIBILITY IDEOGRAPH-", "KHITAN SMALL SCRIPT CHARACTER-",
                  "NUSHU CHARACTER-", "TANGUT IDEOGRAPH-"]


def hangul_name(cp):
    s = cp - HANGUL_FIRST
    return "HANGUL SYLLABLE " + JAMO_L[s // 588] + JAMO_V[s % 588 // 28] + JAMO_T[s % 28]


def alias_candidates():
    if not PERL_NAMES.exists():
        sys.exit("gen_unicode: %s is missing (Debian's perl ships it); it lists the "
                 "name aliases" % PERL_NAMES)
    text = PERL_NAMES.read_text()
    for cp_text, name in re.findall(r"^([0-9A-F]{4,6})\n([^\n]+)$", text, re.M):
        yield int(cp_text, 16), name


def lookup_single(name):
    """What \\N{name} gives in CPython: one code point or None."""
    try:
        # The codec that decodes escapes in CPython's string literals.
        value = ("\\N{%s}" % name).encode("latin-1").decode("unicode_escape")
    except UnicodeError:
        return None
    return ord(value) if len(value) == 1 else None


def collect_names():
    names = []  # (code point, name), names and aliases alike
    ranges = collections.defaultdict(list)
    unified = []
    for cp in range(MAX_CODE_POINT + 1):
        name = unicodedata.name(chr(cp), None)
        if HANGUL_FIRST <= cp <= HANGUL_LAST:
            if name != hangul_name(cp):
                sys.exit("gen_unicode: Hangul name of U+%04X is %r" % (cp, name))
            continue
        if name is None:
            continue
        prefix = name[:name.rfind("-") + 1]
        if prefix == UNIFIED and name == "%s%04X" % (prefix, cp):
            unified.append(cp)
            continue
        if prefix in RANGE_PREFIXES and name == "%s%04X" % (prefix, cp):
            ranges[prefix].append(cp)
            continue
        names.append((cp, name))
    aliases = set()
    for cp, name in alias_candidates():
        if name != unicodedata.name(chr(cp), None) and lookup_single(name) == cp:
            aliases.add((cp, name))
    names.extend(sorted(aliases))
    names.sort()
    return names, runs_of(unified), {p: runs_of(cps) for p, cps in ranges.items()}, aliases


def runs_of(cps):
    runs = []
    for cp in cps:
        if runs and runs[-1][1] == cp - 1:
            runs[-1][1] = cp
        else:
            runs.append([cp, cp])
    return runs


def c_string(text, width=76):
    lines = []
    for i in range(0, len(text), width):
        lines.append('    "%s"' % text[i:i + width])
    return "\n".join(lines)


def write_names(names, unified, ranges):
    # Each entry: the code point's distance from the previous entry's (a
    # base-128 number, high bit set on all but its last byte); how many words
    # it shares with the start of the previous entry's name; then its further
    # words: a byte 2..191 is one of the 190 commonest words, 192..255 and the
    # next byte one of the rest; 1 joins the next word with '-' instead of ' ';
    # 0 ends the entry.
    words = collections.Counter()
    split = []
    for cp, name in names:
        parts = re.split(r"([ -])", name)
        tokens = list(zip(parts[0::2], [" "] + parts[1::2]))
        if len(tokens) > MAX_NAME_WORDS:
            sys.exit("gen_unicode: U+%04X has more than %d words" % (cp, MAX_NAME_WORDS))
        split.append((cp, tokens))
        words.update(parts[0::2])
    lexicon = [w for w, _ in sorted(words.items(), key=lambda item: (-item[1], item[0]))]
    if len(lexicon) > 190 + 64 * 256 or sum(len(w) for w in lexicon) > 0xFFFF:
        sys.exit("gen_unicode: too many distinct words in names")
    word_at = {w: i for i, w in enumerate(lexicon)}
    data = bytearray()
    previous, previous_tokens = 0, []
    for cp, tokens in split:
        delta = cp - previous
        previous = cp
        while delta >= 0x80:
            data.append(0x80 | (delta & 0x7F))
            delta >>= 7
        data.append(delta)
        shared = 0
        while (shared < len(tokens) and shared < len(previous_tokens)
               and tokens[shared] == previous_tokens[shared]):
            shared += 1
        data.append(shared)
        previous_tokens = tokens
        for i, (word, separator) in enumerate(tokens[shared:], shared):
            if i and separator == "-":
                data.append(1)
            n = word_at[word]
            if n < 190:
                data.append(2 + n)
            else:
                n -= 190
                data.append(192 + (n >> 8))
                data.append(n & 0xFF)
        data.append(0)
    offsets = [0]
    for w in lexicon:
        offsets.append(offsets[-1] + len(w))
    out = [header("character names and their aliases"), """
#include "text/unicode_tables.h"

namespace spinwatch::text::tables {
namespace {

// Every word of every name, back to back; word i spans
// kWordOffsets[i]..kWordOffsets[i + 1].
constexpr char kWords[] =
%s;

constexpr std::uint16_t kWordOffsets[] = {
%s
};

constexpr unsigned char kEntries[] = {
%s
};

constexpr NameRange kUnified[] = {
%s
};

constexpr NameRange kRanges[] = {
%s
};

}  // namespace

const NameTables& name_tables() {
  static constexpr NameTables tables{kWords,   kWordOffsets,  sizeof kWordOffsets / 2 - 1,
                                     kEntries, sizeof kEntries, kUnified,
                                     sizeof kUnified / sizeof kUnified[0],
                                     kRanges,  sizeof kRanges / sizeof kRanges[0]};
  return tables;
}

}  // namespace spinwatch::text::tables
""" % (c_string("".join(lexicon)), c_array(offsets, 12), c_array(list(data), 20),
       "\n".join('    {"", 0x%04x, 0x%04x},' % (a, b) for a, b in unified),
       "\n".join('    {"%s", 0x%04x, 0x%04x},' % (p, a, b)
                 for p in RANGE_PREFIXES for a, b in ranges.get(p, [])))]
    NAMES_PATH.write_text("".join(out))
    print("names: %d entries, %d words, %d bytes of entries, %d bytes of words"
          % (len(names), len(lexicon), len(data), offsets[-1]))


# --- Golden data -------------------------------------------------------------

GOLDEN_TESTS = [
    ("a", lambda c: c.isalpha()), ("d", lambda c: c.isdecimal()), ("g", lambda c: c.isdigit()),
    ("n", lambda c: c.isnumeric()), ("s", lambda c: c.isspace()),
    ("p", lambda c: c.isprintable()), ("U", lambda c: c.isupper()),
    ("L", lambda c: c.islower()), ("T", lambda c: c.istitle()), ("A", lambda c: c.isalnum()),
    ("i", lambda c: c.isidentifier()), ("c", lambda c: ("a" + c).isidentifier()),
    ("b", lambda c: len(("a" + c + "b").splitlines()) == 2),
    # The final-sigma context: how c before and after a capital sigma decides.
    ("<", lambda c: ("A" + c + SIGMA).lower()[-1] == FINAL_SIGMA),
    (">", lambda c: (c + SIGMA).lower()[-1] == FINAL_SIGMA),
    ("^", lambda c: ("A" + SIGMA + c).lower()[1] == FINAL_SIGMA),
    # title() after c: lower case when c is cased.
    ("t", lambda c: ("a" + c + "b").title()[-1] == "b"),
]


def mapping_text(cp, mapped):
    if len(mapped) == 1:
        delta = ord(mapped) - cp
        return "=" if delta == 0 else "%+d" % delta
    return " ".join("%04X" % ord(m) for m in mapped)


def golden_answers(cp):
    c = chr(cp)
    tests = "".join(letter for letter, test in GOLDEN_TESTS if test(c)) or "-"
    maps = [mapping_text(cp, m) for m in
            (c.lower(), c.upper(), c.title(), c.capitalize(), c.swapcase(), c.casefold())]
    value = str(int(c)) if c.isdecimal() else "-"
    return (tests, *maps, value, "r" if repr(c)[1:-1] == c else "e")


def write_golden():
    lines = ["# Generated by tools/gen_unicode.py from CPython %s (Unicode %s)."
             % (sys.version.split()[0], unicodedata.unidata_version),
             "# Each line: a run of code points (hex, first-last) where CPython's str",
             "# methods answer alike for the one-character string c. Fields: the tests",
             "# that are true (a isalpha d isdecimal g isdigit n isnumeric s isspace",
             "# p isprintable U isupper L islower T istitle A isalnum i isidentifier,",
             "# c ('a'+c).isidentifier(), b splitlines() breaks at c, < ('A'+c+'\u03a3').lower()",
             "# ends in final sigma, > (c+'\u03a3').lower() does, ^ ('A\u03a3'+c).lower() has it",
             "# second, t ('a'+c+'b').title() ends in b; - for none); lower upper title",
             "# capitalize swapcase casefold (= unchanged, +N/-N one code point that far",
             "# away, else the code points in hex); int(c) or -; r when repr(c) shows c",
             "# itself, e when it escapes it."]
    run_start = 0
    previous = golden_answers(0)
    for cp in range(1, MAX_CODE_POINT + 2):
        answers = golden_answers(cp) if cp <= MAX_CODE_POINT else None
        if answers != previous:
            lines.append("%04X-%04X\t%s" % (run_start, cp - 1, "\t".join(previous)))
            run_start, previous = cp, answers
    GOLDEN_PATH.parent.mkdir(parents=True, exist_ok=True)
    GOLDEN_PATH.write_text("\n".join(lines) + "\n", encoding="utf-8")
    print("golden: %d runs" % (len(lines) - 11))


def write_names_golden(names, aliases):
    rng = random.Random(14)
    cases = set(name for _, name in rng.sample(names, 400))
    cases.update(name for _, name in aliases)
    cases.update(hangul_name(cp) for cp in rng.sample(range(HANGUL_FIRST, HANGUL_LAST + 1), 60))
    cases.update([hangul_name(HANGUL_FIRST), hangul_name(HANGUL_LAST), "HANGUL SYLLABLE ",
                  "HANGUL SYLLABLE GAGG", "HANGUL SYLLABLE KKWAEGS", "hangul syllable GA",
                  "HANGUL SYLLABLE Ga", "HANGUL SYLLABLE A", "HANGUL SYLLABLE YI"])
    for cp in (0x3400, 0x4DBF, 0x4DC0, 0x4E00, 0x9FFF, 0xA000, 0x20000, 0x2A6DF, 0x2A6E0,
               0x30000, 0x3134A, 0x3134B):
        cases.update(["%s%04X" % (UNIFIED, cp), "%s%05X" % (UNIFIED, cp),
                      "%s%x" % (UNIFIED, cp), "cjk unified ideograph-%04X" % cp])
    for prefix in RANGE_PREFIXES:
        cases.update([prefix + "0", prefix + "F900", prefix + "FA0E", prefix + "2F800",
                      prefix + "18B00", prefix + "18cd5", prefix + "1B170", prefix + "1B2FB",
                      prefix + "17000", prefix.lower() + "1b170", prefix + "1B2FC"])
    for _, name in rng.sample(names, 60):
        cases.update([name.lower(), name.title(), name + " ", " " + name, name[:-1],
                      name.replace(" ", "  ", 1), name.replace(" ", "-", 1)])
    cases.update(["", " ", "-", "A", "LATIN", "LATIN SMALL LETTER", "latin small letter a",
                  "LATIN CAPITAL LETTER A WITH MACRON AND GRAVE", "TIBETAN LETTER -A",
                  "TIBETAN LETTER A", "BULLET", "LINE FEED", "line feed", "NEL", "BOM",
                  "ZWNBSP", "NO-BREAK SPACE", "NO BREAK SPACE", "HYPHEN-MINUS", "X" * 300,
                  "LATIN SMALL LETTER É"])
    lines = ["# Generated by tools/gen_unicode.py from CPython %s (Unicode %s)."
             % (sys.version.split()[0], unicodedata.unidata_version),
             "# Each line: a name, a tab, and the code point (hex) that \\N{name} gives in",
             "# a CPython string literal, or - when it refuses the name."]
    for name in sorted(cases):
        if "}" in name or "\n" in name:
            continue
        cp = lookup_single(name)
        lines.append("%s\t%s" % (name, "-" if cp is None else "%04X" % cp))
    NAMES_GOLDEN_PATH.write_text("\n".join(lines) + "\n", encoding="utf-8")
    print("names golden: %d cases" % (len(lines) - 3))


def main():
    check_python()
    records, index, extra = build_records()
    write_tables(records, index, extra)
    names, unified, ranges, aliases = collect_names()
    write_names(names, unified, ranges)
    write_golden()
    write_names_golden(names, aliases)


if __name__ == "__main__":
    main()
