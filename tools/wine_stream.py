#!/usr/bin/env python3
"""Streams the three-track fixture over 127.0.0.1 to spinwatch.exe under Wine and checks
what a user would see, in three runs, the first two with their files in a folder whose name
is not ASCII:

- the plain run (--append): the three tracks on its console (UTF-8, each line ending in
  CR LF, written by the program's own console output) and in its output file (UTF-8, CR LF
  between the tracks);
- the template run: the overlay example (the one next to the .exe when it sits in an
  unpacked zip, else the repository's), saved with CR LF line ends as a Windows editor
  would, read from that folder (--template) and rendered over the three tracks;
- the --any-source run: a PUT source, and a title request answered while that source holds
  the program's one thread (the Windows side of its poll), whose track comes first;
- the --from run: a stand-in streaming server sends two ICY titles and closes, then, when
  the program comes back (the Windows side of its client connect and its pause), a third;
- the held run: the output file held open by another program (a cmd redirection waiting
  for input) when the first track comes, and let go before the second: the connection stays
  up, and the next track's write puts every track in the file;
- the encoding runs: a template saved with a UTF-8 byte order mark (as Notepad saves it),
  whose code line 1 still works; and one saved in Windows-1252, which is refused with the
  place of its first bad byte, the program going on with its plain lines.

The program runs in the .exe's own folder, as when started from there.

    tools/wine_stream.py --exe build/windows/spinwatch.exe [--wine PATH]

Exits 0 when everything matches; prints what differs otherwise. Bounded in time: the
first run of Wine creates its prefix (~10 s); every wait below has a limit."""


import argparse
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURE = os.path.join(ROOT, "tests", "fixtures", "three-tracks-chained.ogg")
SECOND_TRACK = 11279  # where the fixture's second track begins
TRACKS = ["Artist One - Title & One", "Ärtist Zwei - Tïtle <2>", "Artist 3 - Title 3"]
# A title request's song= (UTF-8, percent-encoded) and its console line.
TITLE_SENT, TITLE = "Side%20%C3%84%20-%20Request", "Side Ä - Request"


def find_wine():
    for candidate in ("/usr/lib/wine/wine64", shutil.which("wine64"), shutil.which("wine")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    sys.exit("wine_stream: no Wine found (Debian's wine64 puts it in /usr/lib/wine)")


def free_port():
    """A port nothing listens on, picked at random below the ephemeral range
    (32768 and up): a port the system picks for bind(0) comes from that range,
    where any outgoing connection may take it before the program binds it."""
    for _ in range(500):
        port = random.randint(20000, 32000)
        with socket.socket() as probe:
            try:
                probe.bind(("0.0.0.0", port))
                return port
            except OSError:
                continue
    sys.exit("wine_stream: no free port between 20000 and 32000 in 500 tries")


def connect(port, deadline):
    """A connection to the program, retried until it listens."""
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=5)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.2)


def read_to_close(client, deadline):
    reply = b""
    client.settimeout(max(1, deadline - time.monotonic()))
    while chunk := client.recv(4096):
        reply += chunk
    return reply


def send_stream(port, deadline, console=None):
    """Sends the SOURCE request and the stream, reads the reply until the program closes
    the connection; gives what went wrong."""
    with connect(port, deadline) as client, open(FIXTURE, "rb") as fixture:
        client.sendall(b"SOURCE /live HTTP/1.0\r\nContent-Type: application/ogg\r\n\r\n")
        client.sendall(fixture.read())
        client.shutdown(socket.SHUT_WR)
        reply = read_to_close(client, deadline)
    return [] if reply.startswith(b"HTTP/1.0 200 OK\r\n") else [f"reply: {reply[:80]!r}"]


def send_with_title(port, deadline, console=None):
    """--any-source: a PUT source that expects 100 Continue; once it is accepted, and while
    it holds the program's one thread, a title request on a new connection is answered;
    then the stream. Gives what went wrong."""
    failures = []
    with connect(port, deadline) as source, open(FIXTURE, "rb") as fixture:
        source.sendall(b"PUT /live HTTP/1.1\r\nContent-Type: application/ogg\r\n"
                       b"Expect: 100-continue\r\n\r\n")
        head = b""
        while b"200 OK" not in head or not head.endswith(b"\r\n\r\n"):
            chunk = source.recv(4096)
            if not chunk:
                break
            head += chunk
        if not head.startswith(b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\n"):
            failures.append(f"PUT reply: {head[:80]!r}")
        with connect(port, deadline) as title:
            title.sendall(f"GET /admin/metadata?mode=updinfo&mount=/live&song="
                          f"{TITLE_SENT} HTTP/1.0\r\n\r\n".encode())
            reply = read_to_close(title, deadline)
        if not reply.startswith(b"HTTP/1.0 200 OK\r\n"):
            failures.append(f"title reply: {reply[:80]!r}")
        source.sendall(fixture.read())
        source.shutdown(socket.SHUT_WR)
        read_to_close(source, deadline)
    return failures


def icy_block(title):
    text = f"StreamTitle='{title}';".encode("utf-8")
    length = (len(text) + 15) // 16
    return bytes([length]) + text + b"\0" * (length * 16 - len(text))


def serve_on_air(server, deadline):
    """A streaming server's answer (on the listening socket `server`, open before the
    program starts) to two listeners in turn: the first gets the first two titles and a
    closed connection, the second the third title, and is held open until the program is
    gone. Gives what went wrong."""
    failures = []
    with server:
        server.settimeout(max(1, deadline - time.monotonic()))
        for visit, titles in enumerate((TRACKS[:2], TRACKS[2:])):
            listener, _ = server.accept()
            with listener:
                head = b""
                while not head.endswith(b"\r\n\r\n"):
                    chunk = listener.recv(4096)
                    if not chunk:
                        break
                    head += chunk
                if b"\r\nIcy-MetaData: 1\r\n" not in head:
                    failures.append(f"listener request: {head[:120]!r}")
                listener.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n"
                                 b"icy-metaint: 8\r\n\r\n" +
                                 b"".join(b"\xff\xfb\x90\x00 mp3" + icy_block(t) for t in titles))
                if visit == 1:
                    try:
                        read_to_close(listener, deadline)
                    except OSError:
                        pass
    return failures


def run(wine, exe, args, deadline, client=send_stream, lines=2 + len(TRACKS), port=None,
        port_args=None):
    """Runs the program with `args` on a free port (or `port`; `port_args` makes the
    options that name it, --port by default), lets `client` stream the fixture to it and
    gives (port, console bytes, standard error text, failures)."""
    env = dict(os.environ, WINEDEBUG="-all", LC_ALL="C.UTF-8")
    port = port or free_port()
    program = subprocess.Popen(
        [wine, os.path.abspath(exe)] + (port_args(port) if port_args else ["--port", str(port)])
        + args,
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
        cwd=os.path.dirname(os.path.abspath(exe)))
    console = bytearray()

    def read_console():
        for chunk in iter(lambda: program.stdout.read1(4096), b""):
            console.extend(chunk)

    reader = threading.Thread(target=read_console, daemon=True)
    reader.start()
    failures = []
    try:
        failures += client(port, deadline, console)
        # The tracks are printed as the stream is read; give the console a moment.
        while console.count(b"\n") < lines and time.monotonic() < deadline:
            time.sleep(0.1)
    except OSError as error:
        failures.append(f"stream: {error}")
    finally:
        program.kill()  # the process this script started, by its id
        program.wait(timeout=30)
        reader.join(timeout=5)
    errors = program.stderr.read().decode("utf-8", "replace")
    return port, bytes(console), errors, failures


class HeldOpen:
    """`path` held open by another Windows program for as long as the block lasts: cmd's
    `set /p` with its output redirected to the file, waiting for a line on its input. The
    prompt that it writes there shows that the file is open."""

    PROMPT = b"held "

    def __init__(self, wine, path, deadline):
        self.wine, self.path, self.deadline = wine, path, deadline

    def __enter__(self):
        env = dict(os.environ, WINEDEBUG="-all")
        self.holder = subprocess.Popen(
            [self.wine, "cmd", "/c", f"set /p x={self.PROMPT.decode()}>> {os.path.basename(self.path)}"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
            cwd=os.path.dirname(self.path))
        while read_bytes(self.path) != self.PROMPT:
            if time.monotonic() > self.deadline or self.holder.poll() is not None:
                raise OSError(f"cmd did not open {self.path}")
            time.sleep(0.1)
        return self

    def release(self):
        """Sends the line it waits for: it closes the file and ends."""
        if self.holder.stdin.closed:
            return
        self.holder.stdin.write(b"\r\n")
        self.holder.stdin.close()
        try:
            self.holder.wait(timeout=max(1, self.deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.holder.kill()  # the process this script started, by its id
            self.holder.wait(timeout=30)

    def __exit__(self, *exc):
        self.release()
        return False


def check_console(console, expected_lines, failures):
    """The console's first lines, each ending in CR LF, and no line anywhere ending in LF alone."""
    expected = "".join(line + "\r\n" for line in expected_lines).encode("utf-8")
    if not console.startswith(expected):
        failures.append(f"console: {console!r}\n  expected to start with: {expected!r}")
    if console.replace(b"\r\n", b"").count(b"\n"):
        failures.append(f"console: a line ends in LF alone: {console!r}")


def read_bytes(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except OSError as error:
        return f"<{error}>".encode()


def overlay_expected(template):
    """The overlay example rendered over the three tracks: its page around the newest track
    and, below it, the two before, newest first (the fixture has no album)."""
    head, rest = template.split("% if tracks:\n", 1)
    tail = rest.rsplit("% end\n", 1)[1]
    escaped = [track.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
               for track in TRACKS]
    lines = [escaped[2], escaped[1], escaped[0]]
    divs = [f'<div class="{kind}">{line.replace(" - ", " &ndash; ", 1)}</div>\n'
            for kind, line in zip(("now", "before", "before"), lines)]
    return (head + "".join(divs) + tail).encode("utf-8")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine")
    parser.add_argument("--timeout", type=float, default=120)
    args = parser.parse_args()

    wine = args.wine or find_wine()
    work = tempfile.mkdtemp(prefix="spinwatch-wine-")
    folder = os.path.join(work, "Übertragung")
    os.makedirs(folder)
    deadline = time.monotonic() + args.timeout
    failures = []
    errors = ""

    # The plain run: the track strings, appended.
    outfile = os.path.join(folder, "now playing.txt")
    port, console, stderr, run_failures = run(wine, args.exe, ["--outfile", outfile, "--append"],
                                              deadline)
    failures += run_failures
    errors += stderr
    check_console(console, [f"Listening on port {port}.", f"Outputting to {outfile}"] + TRACKS,
                  failures)
    expected_file = "\r\n".join(TRACKS).encode("utf-8")
    if (contents := read_bytes(outfile)) != expected_file:
        failures.append(f"output file: {contents!r}\n  expected: {expected_file!r}")

    # The template run: the overlay example, read from a file with CR LF line ends.
    example = os.path.join("examples", "templates", "overlay.html.tpl")
    beside = os.path.join(os.path.dirname(os.path.abspath(args.exe)), example)
    with open(beside if os.path.exists(beside) else os.path.join(ROOT, example),
              encoding="utf-8") as file:
        template = file.read()
    template_file = os.path.join(folder, "overlay.html.tpl")
    with open(template_file, "wb") as file:
        file.write(template.replace("\n", "\r\n").encode("utf-8"))
    overlay = os.path.join(folder, "overlay.html")
    port, console, stderr, run_failures = run(
        wine, args.exe,
        ["--append", "--max-tracks", "3", "--outfile", overlay, "--template", template_file],
        deadline)
    failures += run_failures
    errors += stderr
    check_console(console, [f"Listening on port {port}.", f"Outputting to {overlay}"] + TRACKS,
                  failures)
    if (contents := read_bytes(overlay)) != (expected := overlay_expected(template)):
        failures.append(f"overlay file: {contents!r}\n  expected: {expected!r}")

    # --any-source: a title request beside the stream, served while the source waits.
    port, console, stderr, run_failures = run(wine, args.exe, ["--any-source"], deadline,
                                              send_with_title, 3 + len(TRACKS))
    failures += run_failures
    errors += stderr
    check_console(console, [f"Listening on port {port}.",
                            f"Shoutcast-style sources on port {port + 1}.", TITLE] + TRACKS,
                  failures)

    # The held run: another program holds the output file when the first track comes.
    held = os.path.join(folder, "held.txt")
    holder = HeldOpen(wine, held, deadline)
    refused = f"Error encountered while trying to write to {held}: "

    def send_while_held(port, deadline, console):
        """The first track while the file is held; once its line (and the writer's report,
        if the write failed) is on the console, the holder lets go and the rest follows on
        the same connection."""
        with connect(port, deadline) as client, open(FIXTURE, "rb") as fixture:
            stream = fixture.read()
            client.sendall(b"SOURCE /live HTTP/1.0\r\nContent-Type: application/ogg\r\n\r\n")
            client.sendall(stream[:SECOND_TRACK])
            first = (TRACKS[0] + "\r\n").encode()
            while first not in console or (refused.encode() not in console and
                                           read_bytes(held) == HeldOpen.PROMPT):
                if time.monotonic() > deadline:
                    return ["held: the first track was not reported"]
                time.sleep(0.1)
            holder.release()
            client.sendall(stream[SECOND_TRACK:])
            client.shutdown(socket.SHUT_WR)
            reply = read_to_close(client, deadline)
        return [] if reply.startswith(b"HTTP/1.0 200 OK\r\n") else [f"reply: {reply[:80]!r}"]

    try:
        with holder:
            port, console, stderr, run_failures = run(
                wine, args.exe, ["--outfile", held, "--append"], deadline, send_while_held,
                3 + len(TRACKS))
    except OSError as error:
        port, console, stderr, run_failures = 0, b"", "", [f"held: {error}"]
    failures += run_failures
    errors += stderr
    if stderr:
        failures.append(f"held: the connection failed: {stderr!r}")
    # Under Wine the holder's handle refuses the write (its report is a console line of its
    # own); Windows may let the file be written in place.
    report = [line for line in console.decode("utf-8", "replace").split("\r\n")
              if line.startswith(refused)]
    check_console(console, [f"Listening on port {port}.", f"Outputting to {held}", TRACKS[0]] +
                  report[:1] + TRACKS[1:], failures)
    if (contents := read_bytes(held)) != expected_file:
        failures.append(f"held output file: {contents!r}\n  expected: {expected_file!r}")

    # A template with a byte order mark: its first line is still a code line.
    bom_template = os.path.join(folder, "bom.tpl")
    with open(bom_template, "wb") as file:
        file.write(b"\xef\xbb\xbf% newest = tracks[-1]\r\nNow: {{newest['title']}}\r\n")
    now = os.path.join(folder, "now.txt")
    port, console, stderr, run_failures = run(
        wine, args.exe, ["--outfile", now, "--template", bom_template], deadline)
    failures += run_failures
    errors += stderr
    check_console(console, [f"Listening on port {port}.", f"Outputting to {now}"] + TRACKS,
                  failures)
    if (contents := read_bytes(now)) != b"Now: Title 3\n":
        failures.append(f"byte order mark template's file: {contents!r}")

    # A template in Windows-1252: refused with where and what to do; plain lines instead.
    ansi_template = os.path.join(folder, "ansi.tpl")
    with open(ansi_template, "wb") as file:
        file.write("Caf\u00e9: {{tracks[-1]['title']}}\r\n".encode("cp1252"))
    port, console, stderr, run_failures = run(
        wine, args.exe, ["--outfile", now, "--template", ansi_template], deadline,
        lines=4 + len(TRACKS))
    failures += run_failures
    errors += stderr
    check_console(console, [
        f"Error encountered while trying to read template file ({ansi_template}).",
        "The file is not UTF-8: line 1, column 4 holds the byte 0xE9 (invalid continuation "
        "byte). Save it as UTF-8 (Notepad: File, Save as, Encoding UTF-8).",
        f"Listening on port {port}.", f"Outputting to {now}"] + TRACKS, failures)
    if (contents := read_bytes(now)) != TRACKS[-1].encode("utf-8"):
        failures.append(f"Windows-1252 template's file: {contents!r}")

    # --from: titles from a stream on air, and again after the server dropped it.
    server = socket.create_server(("127.0.0.1", 0))
    port, console, stderr, run_failures = run(
        wine, args.exe, [], deadline, lambda _, until, _console: serve_on_air(server, until),
        1 + len(TRACKS), server.getsockname()[1],
        lambda port: ["--from", f"http://127.0.0.1:{port}/live"])
    failures += run_failures
    check_console(console, [f"Listening to http://127.0.0.1:{port}/live."] + TRACKS, failures)
    lost = f"Lost the stream at http://127.0.0.1:{port}/live: the server ended the stream."
    if not stderr.startswith(lost):
        failures.append(f"--from standard error: {stderr!r}\n  expected to start with {lost!r}")

    shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("wine_stream: FAILED\n" + "\n".join(failures) +
              ("\nstandard error:\n" + errors if errors else ""))
        return 1
    print(f"wine_stream: {len(TRACKS)} tracks on the console (CR LF) and in the output file, "
          "plain, through a template file and into a file that another program holds open; a "
          "title request beside a stream; titles through --from; a template with a byte order "
          "mark and one refused in Windows-1252, under Wine: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
