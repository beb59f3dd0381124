#!/usr/bin/env python3
"""Streams the three-track fixture over 127.0.0.1 to spinwatch.exe under Wine and checks
what a user would see: the three tracks on its console (UTF-8) and in its output file
(UTF-8, CR LF between the tracks), the file in a folder whose name is not ASCII.

    tools/wine_stream.py --exe build/windows/spinwatch.exe [--wine PATH]

Exits 0 when everything matches; prints what differs otherwise. Bounded in time: the
first run of Wine creates its prefix (~10 s); every wait below has a limit."""

import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURE = os.path.join(ROOT, "tests", "fixtures", "three-tracks-chained.ogg")
TRACKS = ["Artist One - Title & One", "Ärtist Zwei - Tïtle <2>", "Artist 3 - Title 3"]


def find_wine():
    for candidate in ("/usr/lib/wine/wine64", shutil.which("wine64"), shutil.which("wine")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    sys.exit("wine_stream: no Wine found (Debian's wine64 puts it in /usr/lib/wine)")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def send_stream(port, deadline):
    """Connects (retrying until the program listens), sends the SOURCE request and the
    stream, and reads the reply until the program closes the connection."""
    while True:
        try:
            client = socket.create_connection(("127.0.0.1", port), timeout=5)
            break
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.2)
    with client, open(FIXTURE, "rb") as fixture:
        client.sendall(b"SOURCE /live HTTP/1.0\r\nContent-Type: application/ogg\r\n\r\n")
        client.sendall(fixture.read())
        client.shutdown(socket.SHUT_WR)
        reply = b""
        client.settimeout(max(1, deadline - time.monotonic()))
        while chunk := client.recv(4096):
            reply += chunk
    return reply


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine")
    parser.add_argument("--timeout", type=float, default=120)
    args = parser.parse_args()

    wine = args.wine or find_wine()
    env = dict(os.environ, WINEDEBUG="-all", LC_ALL="C.UTF-8")
    work = tempfile.mkdtemp(prefix="spinwatch-wine-")
    outfile = os.path.join(work, "Übertragung", "now playing.txt")
    port = free_port()
    deadline = time.monotonic() + args.timeout
    program = subprocess.Popen(
        [wine, os.path.abspath(args.exe), "--port", str(port), "--outfile", outfile, "--append"],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    console = bytearray()

    def read_console():
        for chunk in iter(lambda: program.stdout.read1(4096), b""):
            console.extend(chunk)

    reader = threading.Thread(target=read_console, daemon=True)
    reader.start()
    failures = []
    try:
        reply = send_stream(port, deadline)
        if not reply.startswith(b"HTTP/1.0 200 OK\r\n"):
            failures.append(f"reply: {reply[:80]!r}")
        # The tracks are printed as the stream is read; give the console a moment.
        while console.count(b"\n") < 4 and time.monotonic() < deadline:
            time.sleep(0.1)
    finally:
        program.kill()  # the process this script started, by its id
        program.wait(timeout=30)
        reader.join(timeout=5)

    lines = bytes(console).decode("utf-8", "replace").replace("\r\n", "\n").split("\n")
    expected_console = [f"Listening on port {port}.", f"Outputting to {outfile}"] + TRACKS
    if lines[:5] != expected_console:
        failures.append(f"console: {lines!r}\n  expected: {expected_console!r}")
    try:
        with open(outfile, "rb") as file:
            contents = file.read()
    except OSError as error:
        contents = f"<{error}>".encode()
    expected_file = "\r\n".join(TRACKS).encode("utf-8")
    if contents != expected_file:
        failures.append(f"output file: {contents!r}\n  expected: {expected_file!r}")
    errors = program.stderr.read().decode("utf-8", "replace")
    shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("wine_stream: FAILED\n" + "\n".join(failures) + ("\nstandard error:\n" + errors if errors else ""))
        return 1
    print(f"wine_stream: {len(TRACKS)} tracks on the console and in the output file under Wine: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
