#!/usr/bin/env python3
"""Checks the macOS download that tools/macos.sh packs.

    tools/check_macos_archive.py dist/spinwatch-VERSION-macos-universal.tar.gz
    tools/check_macos_archive.py --self-test dist/spinwatch-VERSION-macos-universal.tar.gz

Fails unless the archive holds one folder with the program, its man page, README, the
template guide and the example templates, and the program is a universal Mach-O with an
x86_64 and an arm64 executable, each for macOS 11.7 or earlier, each linking only the
libraries that come with macOS (/usr/lib, /System), and the arm64 one signed (macOS
runs no unsigned arm64 code) with a signature whose page hashes match its bytes.

--self-test breaks a copy of the archive in each way the check is there for and fails
unless every broken copy is refused for its own reason.
"""

import hashlib
import io
import os
import struct
import sys
import tarfile
import tempfile

CPU_X86_64 = 0x01000007
CPU_ARM64 = 0x0100000C
ARCH_NAMES = {CPU_X86_64: "x86_64", CPU_ARM64: "arm64"}
MH_MAGIC_64 = 0xFEEDFACF
FAT_MAGIC = 0xCAFEBABE
MH_EXECUTE = 2
LC_LOAD_DYLIB = 0x0C
LC_LOAD_WEAK_DYLIB = 0x80000018
LC_REEXPORT_DYLIB = 0x8000001F
LC_LAZY_LOAD_DYLIB = 0x20
LC_LOAD_UPWARD_DYLIB = 0x80000023
DYLIB_COMMANDS = {LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB, LC_LAZY_LOAD_DYLIB,
                  LC_LOAD_UPWARD_DYLIB}
LC_CODE_SIGNATURE = 0x1D
LC_BUILD_VERSION = 0x32
PLATFORM_MACOS = 1
SUPERBLOB_MAGIC = 0xFADE0CC0
CODEDIRECTORY_MAGIC = 0xFADE0C02
HASH_SHA256 = 2
OLDEST_MACOS = (11, 7, 0)
SYSTEM_PLACES = ("/usr/lib/", "/System/Library/")
REQUIRED_FILES = ("spinwatch", "spinwatch.1", "README.md", "docs/templates.md",
                  "examples/templates/overlay.html.tpl")


class Refused(Exception):
    pass


def slices(program):
    """(cpu type, bytes) of each architecture in a universal binary."""
    if len(program) < 8 or struct.unpack_from(">I", program)[0] != FAT_MAGIC:
        raise Refused("spinwatch is not a universal binary (llvm-lipo-14 -create makes one)")
    (count,) = struct.unpack_from(">I", program, 4)
    found = []
    for i in range(count):
        cpu, _, offset, size, _ = struct.unpack_from(">5I", program, 8 + 20 * i)
        found.append((cpu, program[offset:offset + size]))
    return found


def load_commands(image, arch):
    magic, cpu, _, filetype, ncmds, _, _, _ = struct.unpack_from("<8I", image)
    if magic != MH_MAGIC_64:
        raise Refused(f"the {arch} part of spinwatch is not a 64-bit Mach-O image")
    if filetype != MH_EXECUTE:
        raise Refused(f"the {arch} part of spinwatch is not an executable (file type {filetype})")
    offset = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<2I", image, offset)
        yield cmd, offset, size
        offset += size


def c_string(data, offset):
    return data[offset:data.index(b"\0", offset)].decode("utf-8", "replace")


def check_signature(image, dataoff, datasize, arch):
    blob = image[dataoff:dataoff + datasize]
    magic, _, count = struct.unpack_from(">3I", blob)
    if magic != SUPERBLOB_MAGIC:
        raise Refused(f"the {arch} part's code signature is not a signature blob")
    for i in range(count):
        slot, offset = struct.unpack_from(">2I", blob, 12 + 8 * i)
        if slot != 0:
            continue
        (cd_magic, _, _, _, hash_offset, _, _, code_slots, code_limit, hash_size, hash_type, _,
         page_shift) = struct.unpack_from(">9I4B", blob, offset)
        if cd_magic != CODEDIRECTORY_MAGIC or hash_type != HASH_SHA256 or hash_size != 32:
            raise Refused(f"the {arch} part's code directory is not one of SHA-256 page hashes")
        page = 1 << page_shift
        if code_limit > len(image) or code_slots != (code_limit + page - 1) // page:
            raise Refused(f"the {arch} part's signature does not cover the program")
        for n in range(code_slots):
            stored = blob[offset + hash_offset + 32 * n:offset + hash_offset + 32 * (n + 1)]
            actual = hashlib.sha256(image[n * page:min((n + 1) * page, code_limit)]).digest()
            if stored != actual:
                raise Refused(f"the {arch} part's signature does not match page {n} of it: "
                              "the program was changed after it was linked")
        return
    raise Refused(f"the {arch} part's code signature has no code directory")


def check_image(image, arch):
    signature = None
    oldest = None
    for cmd, offset, size in load_commands(image, arch):
        if cmd in DYLIB_COMMANDS:
            (name_offset,) = struct.unpack_from("<I", image, offset + 8)
            library = c_string(image, offset + name_offset)
            if not library.startswith(SYSTEM_PLACES):
                raise Refused(f"the {arch} part of spinwatch links {library}, which macOS "
                              "does not have")
        elif cmd == LC_CODE_SIGNATURE:
            signature = struct.unpack_from("<2I", image, offset + 8)
        elif cmd == LC_BUILD_VERSION:
            platform, minos = struct.unpack_from("<2I", image, offset + 8)
            if platform != PLATFORM_MACOS:
                raise Refused(f"the {arch} part of spinwatch is not for macOS (platform {platform})")
            oldest = (minos >> 16, (minos >> 8) & 0xFF, minos & 0xFF)
    if oldest is None or oldest > OLDEST_MACOS:
        raise Refused(f"the {arch} part of spinwatch needs macOS {oldest}, later than 11.7")
    if arch == "arm64":
        if signature is None:
            raise Refused("the arm64 part of spinwatch is not signed: macOS would not run it")
        check_signature(image, signature[0], signature[1], arch)


def check_archive(path):
    """The folder name in the archive; raises Refused with the first fault found."""
    with tarfile.open(path, "r:gz") as archive:
        members = {m.name: m for m in archive.getmembers()}
        tops = {name.split("/", 1)[0] for name in members}
        if len(tops) != 1 or any(n.startswith("/") or ".." in n.split("/") for n in members):
            raise Refused(f"{path} does not hold exactly one folder: {sorted(tops)}")
        top = tops.pop()
        for wanted in REQUIRED_FILES:
            member = members.get(f"{top}/{wanted}")
            if member is None or not member.isfile():
                raise Refused(f"{path} lacks {top}/{wanted}")
        program_member = members[f"{top}/spinwatch"]
        if program_member.mode & 0o111 != 0o111:
            raise Refused(f"{top}/spinwatch in {path} is not executable")
        program = archive.extractfile(program_member).read()
    found = slices(program)
    arches = sorted(ARCH_NAMES.get(cpu, hex(cpu)) for cpu, _ in found)
    if arches != ["arm64", "x86_64"]:
        raise Refused(f"spinwatch holds {' and '.join(arches)}, not x86_64 and arm64")
    for cpu, image in found:
        check_image(image, ARCH_NAMES[cpu])
    return top


# The self-test's broken copies: what each does to the program, and the words of the refusal.
def flip_arm64_byte(program):
    for cpu, image in slices(program):
        if cpu == CPU_ARM64:
            start = program.index(image)
            position = start + len(image) // 3
            return program[:position] + bytes([program[position] ^ 1]) + program[position + 1:]
    raise AssertionError("no arm64 slice")


def foreign_library(program):
    system = b"/usr/lib/libSystem.B.dylib\0"
    assert system in program
    return program.replace(system, b"/opt/lib/libSystem.B.dylib\0", 1)


def only_x86_64(program):
    for cpu, image in slices(program):
        if cpu == CPU_X86_64:
            header = struct.pack(">2I5I", FAT_MAGIC, 1, CPU_X86_64, 3, 4096, len(image), 12)
            return header + b"\0" * (4096 - len(header)) + image
    raise AssertionError("no x86_64 slice")


def unsigned_arm64(program):
    for cpu, image in slices(program):
        if cpu == CPU_ARM64:
            for cmd, offset, _ in load_commands(image, "arm64"):
                if cmd == LC_CODE_SIGNATURE:
                    at = program.index(image) + offset
                    # An LC_CODE_SIGNATURE renamed to a command the check passes over.
                    return program[:at] + struct.pack("<I", 0x19 + 0x1000) + program[at + 4:]
    raise AssertionError("no signed arm64 slice")


BREAKAGES = [
    (flip_arm64_byte, None, "signature does not match"),
    (foreign_library, None, "links /opt/lib/libSystem.B.dylib"),
    (only_x86_64, None, "holds x86_64, not x86_64 and arm64"),
    (unsigned_arm64, None, "arm64 part of spinwatch is not signed"),
    (None, "spinwatch.1", "lacks"),
]


def rewrite(path, target, change_program, leave_out):
    with tarfile.open(path, "r:gz") as source, tarfile.open(target, "w:gz") as copy:
        for member in source.getmembers():
            if leave_out and member.name.endswith("/" + leave_out):
                continue
            data = source.extractfile(member).read() if member.isfile() else None
            if data is not None and member.name.endswith("/spinwatch") and change_program:
                data = change_program(data)
                member.size = len(data)
            copy.addfile(member, io.BytesIO(data) if data is not None else None)


def self_test(path):
    check_archive(path)
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for change_program, leave_out, words in BREAKAGES:
            label = change_program.__name__ if change_program else f"without {leave_out}"
            target = os.path.join(folder, "broken.tar.gz")
            rewrite(path, target, change_program, leave_out)
            try:
                check_archive(target)
                print(f"self-test: {label}: accepted, should be refused", file=sys.stderr)
                failures += 1
            except Refused as refusal:
                if words not in str(refusal):
                    print(f"self-test: {label}: refused for another reason: {refusal}",
                          file=sys.stderr)
                    failures += 1
    print(f"check_macos_archive self-test: {len(BREAKAGES) - failures} passed, {failures} failed")
    return failures == 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--self-test":
        return 0 if self_test(argv[2]) else 1
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        top = check_archive(argv[1])
    except Refused as refusal:
        print(f"check_macos_archive: {refusal}", file=sys.stderr)
        return 1
    print(f"check_macos_archive: {argv[1]}: {top}/spinwatch is universal (x86_64, arm64), "
          "links only macOS's own libraries, arm64 signed, macOS 11.7 and later")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
