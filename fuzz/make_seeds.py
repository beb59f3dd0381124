#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target from the project's fixtures.

Usage: make_seeds.py SOURCE_DIR OUT_DIR  (one folder per target under OUT_DIR)
"""
import pathlib
import re
import sys

src = pathlib.Path(sys.argv[1])
out = pathlib.Path(sys.argv[2])
fixtures = src / "tests" / "fixtures"


def write(target, name, data):
    folder = out / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def ogg_pages(data):
    pages = []
    pos = 0
    while pos + 27 <= len(data) and data[pos:pos + 4] == b"OggS":
        count = data[pos + 26]
        lacing = data[pos + 27:pos + 27 + count]
        end = pos + 27 + count + sum(lacing)
        pages.append(data[pos:end])
        pos = end
    return pages


def ogg_packets(data):
    packets, current = [], b""
    for page in ogg_pages(data):
        count = page[26]
        lacing = page[27:27 + count]
        body = page[27 + count:]
        pos = 0
        for value in lacing:
            current += body[pos:pos + value]
            pos += value
            if value < 255:
                packets.append(current)
                current = b""
    return packets


stream = (fixtures / "three-tracks-chained.ogg").read_bytes()
head = (fixtures / "shout-request-head.txt").read_bytes()
pages = ogg_pages(stream)

# Page reader: two control bytes (split point, prefix length), then pages.
write("page_reader_fuzz", "first-pages", b"\x07\x03" + b"".join(pages[:4]))
write("page_reader_fuzz", "whole-stream", b"\x40\x00" + stream)

# Comment reader: the comment headers without their 7-byte signature.
for i, packet in enumerate(p for p in ogg_packets(stream) if p.startswith(b"\x03vorbis")):
    write("comment_reader_fuzz", f"comment-{i}", packet[7:])

# Comment header finder: packets of chained links of every codec, each with a
# 2-byte little-endian length.
def length_prefixed(packets):
    return b"".join(len(p).to_bytes(2, "little") + p for p in packets if len(p) < 0xFFFF)


mixed = ogg_packets((fixtures / "vorbis-opus-flac-chained.ogg").read_bytes())
write("comment_header_finder_fuzz", "vorbis-opus-flac", length_prefixed(mixed))
headers = [p for p in mixed if p.startswith((b"OpusHead", b"OpusTags", b"\x7fFLAC", b"\x84"))]
write("comment_header_finder_fuzz", "opus-flac-headers", length_prefixed(headers))

# Request head and handler: one control byte, then what a source client sends.
write("request_head_fuzz", "head-only", b"\x05" + head)
write("request_head_fuzz", "head-and-stream", b"\x11" + head + b"".join(pages[:4]))
write("request_head_fuzz", "get", b"\x02GET / HTTP/1.0\r\n\r\n")

# HTML references: a sample of the decoder's golden inputs.
lines = [l.split("\t")[0] for l in (fixtures / "html" / "unescape.txt").read_text().splitlines()
         if l and not l.startswith("#")]
for i in range(0, len(lines), 97):
    write("html_unescape_fuzz", f"ref-{i}", "".join(lines[i:i + 8]).encode())

# Templates: the example templates, expressions of the language's golden
# table, and its programs turned back into template text. A NUL byte ends the
# text; what follows becomes values (see template_fuzz.cpp).
values = b"\x00\x02Nova Static\x00\x02Night & Day\x00\x00caf\xc3\xa9\x00\x01\x07"
for path in sorted((src / "examples" / "templates").glob("*.tpl")):
    write("template_fuzz", path.name, path.read_bytes() + values)
expressions = [l.split("\t")[0] for l in (fixtures / "lang" / "expressions.txt").read_text().splitlines()
               if l and not l.startswith("#")]
for i in range(0, len(expressions), 25):
    text = "\n".join("{{ %s }}" % e for e in expressions[i:i + 5])
    write("template_fuzz", f"expr-{i}", text.encode() + values)
CONTINUATIONS = re.compile(r"% *(else|elif|except|finally)\b")
programs = [l.split("\t")[0] for l in (fixtures / "lang" / "programs.txt").read_text().splitlines()
            if l and not l.startswith("#")]
for i, program in enumerate(programs[::3]):
    lines, depth = [], 0
    for line in program.split("\\n"):
        level, _, content = line.partition(":")
        level = int(level)
        if level < depth and not CONTINUATIONS.match(content):
            lines += ["% end"] * (depth - level)
        depth = level
        lines.append(content.encode().decode("unicode_escape"))
    lines += ["% end"] * depth
    write("template_fuzz", f"program-{i}", "\n".join(lines).encode() + values)

# A listener's view of a server: the real server's reply head, with an MP3
# body carrying ICY metadata and with an Ogg body; a redirect.
reply = (fixtures / "icecast-listener-reply-head.txt").read_bytes()
def icy_block(text):
    length = (len(text) + 15) // 16
    return bytes([length]) + text + b"\0" * (length * 16 - len(text))
small = reply.replace(b"icy-metaint:16000", b"icy-metaint:4")
icy_body = b"".join(b"\xff\xfb\x90\x00" + icy_block(t) for t in
                    [b"StreamTitle='A - One';", b"", b"StreamTitle='It's - Caf\xe9';StreamUrl='';"])
write("stream_follower_fuzz", "icy", b"\x07" + small + icy_body)
write("stream_follower_fuzz", "ogg", b"\x1f" + reply.replace(b"icy-metaint:16000\r\n", b"")
      + b"".join(pages[:4]))
write("stream_follower_fuzz", "redirect", b"\x03HTTP/1.0 302 Found\r\nLocation: /b\r\n\r\n")
write("icy_metadata_fuzz", "three-blocks", b"\x03\x05" + icy_body)
