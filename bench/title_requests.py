#!/usr/bin/python3
"""Title requests beside a stream (--any-source).

Latency: the time from a title request (a new connection, then GET /admin/metadata with
song=) to reading the console line that reports it, while a source in a process of its own
(full_speed_source.py) streams MP3-like bytes into spinwatch as fast as it takes them;
against the time from a comment header's last byte in an Ogg stream to its console line
(latency.py on the same spinwatch, --any-source on). The ratio is the title request's median
over the comment header's (goal: at most 2).

The two do not cost the same by nature: a title request's time includes connecting (a TCP
handshake and spinwatch's accept) and an HTTP request to parse, a comment header's neither,
and the title request waits for its turn beside a stream that keeps the thread busy, while
the comment header arrives at an idle spinwatch. So the connect time and the time from the
request to its line are shown apart, and for scale the same client is timed against spinwatch
with no source and against a C stand-in that only accepts, reads the head, prints a line and
replies (title-stand-in): what the client's own connecting and reading costs. The line is
waited for on the timing thread (no reader thread), and the reply is read after it.

Throughput: the sender streams --mib MiB of Ogg (a track every 2 MB) into spinwatch
--any-source --quiet --outfile while a client sends 10 title requests a second, against the
same sender into the sink (goal: at least 0.8 of the sink's median).

    title_requests.py --spinwatch BUILD/spinwatch --peers PEER_BUILD

Exits 1 when a goal is missed or a run fails."""
import argparse
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import benchlib
import intake_loopback


class Lines:
    """Reads a process's output lines on the timing thread itself (select, then read), as
    latency.py does for the comment headers: a reader thread and a queue would add a thread
    hand-off to every figure."""

    def __init__(self, fd):
        self.fd, self.buf = fd, b''

    def until(self, marker, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            nl = self.buf.find(b'\n')
            while nl >= 0:
                line, self.buf = self.buf[:nl], self.buf[nl + 1:]
                if line == marker:
                    return
                nl = self.buf.find(b'\n')
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                sys.exit(f'title_requests: no line {marker!r} within {timeout} s')
            chunk = os.read(self.fd, 65536)
            if not chunk:
                sys.exit(f'title_requests: the server ended before the line {marker!r}')
            self.buf += chunk


class Server:
    """A server this driver started, its console lines read by Lines."""

    def __init__(self, cmd, port=None):
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        self.lines = Lines(self.proc.stdout.fileno())
        self.port = port
        if port is None:  # a stand-in that tells its port
            self.port = int(self.proc.stdout.readline().split(b'port=')[1])

    def connect(self, timeout=30):
        return benchlib.connect_when_listening(self.port, timeout)

    def stop(self):
        if self.proc.poll() is not None:
            return self.proc.returncode
        self.proc.send_signal(signal.SIGINT)  # the process this driver started
        status, _ = benchlib.wait_rusage(self.proc)
        return status


def spinwatch_server(spinwatch, extra=()):
    """spinwatch --any-source on a free port and the one after it (the Shoutcast-style door);
    tried again on other ports when another program took one of them meanwhile."""
    for _ in range(5):
        port = benchlib.free_port()
        server = Server([spinwatch, '--any-source', '--port', str(port), *extra], port)
        deadline = time.monotonic() + 30
        while server.proc.poll() is None and time.monotonic() < deadline:
            try:
                # An empty connection is closed unanswered.
                socket.create_connection(('127.0.0.1', port), timeout=10).close()
                return server
            except OSError:
                time.sleep(0.02)
        server.stop()
    sys.exit('title_requests: spinwatch did not start listening')


def request_bytes(song):
    return (f'GET /admin/metadata?mode=updinfo&mount=/live&song={song} HTTP/1.0\r\n'
            'Authorization: Basic c291cmNlOmhhY2ttZQ==\r\n\r\n').encode()


def read_reply(conn):
    reply = b''
    while chunk := conn.recv(4096):
        reply += chunk
    if not reply.startswith(b'HTTP/1.0 200 OK'):
        sys.exit(f'title_requests: the title request was answered {reply[:40]!r}')


def title_request(port, song):
    with socket.create_connection(('127.0.0.1', port), timeout=10) as conn:
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn.sendall(request_bytes(song))
        read_reply(conn)


def timed_requests(server, count, marker):
    """Per request (microseconds): connecting, from the request's send to its console line,
    and from the line to the reply's end. The clock starts before connecting and stops at the
    line; the reply is read (and checked) after."""
    spans = []
    address = ('127.0.0.1', server.port)
    for i in range(count):
        # The socket is made before the clock starts and connected without a name
        # look-up (create_connection() would add getaddrinfo() to every figure).
        conn = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        conn.settimeout(10)
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        t0 = time.perf_counter()
        conn.connect(address)
        t1 = time.perf_counter()
        conn.sendall(request_bytes(f'Bench%20-%20Title%20{i}'))
        server.lines.until(marker(i))
        t2 = time.perf_counter()
        read_reply(conn)
        t3 = time.perf_counter()
        conn.close()
        spans.append(((t1 - t0) * 1e6, (t2 - t1) * 1e6, (t3 - t2) * 1e6))
    return Timing(spans)


class Timing:
    """Medians of the parts of a title request and of the whole (connect to line)."""

    def __init__(self, spans):
        whole = sorted(c + r for c, r, _ in spans)
        self.median = benchlib.median(whole)
        self.p99 = whole[int(len(whole) * 0.99) - 1]
        self.connect = benchlib.median([c for c, _, _ in spans])
        self.to_line = benchlib.median([r for _, r, _ in spans])
        self.reply = benchlib.median([e for _, _, e in spans])
        self.source_rate = None

    def __lt__(self, other):
        return self.median < other.median

    def text(self):
        return (f'median {self.median:.0f} us p99 {self.p99:.0f} us (connect {self.connect:.0f}, '
                f'request to line {self.to_line:.0f}; reply after the line {self.reply:.0f})')


def spinwatch_marker(i):
    return f'Bench - Title {i}'.encode()


def title_latency(spinwatch, count, with_source=True):
    server = spinwatch_server(spinwatch)
    source = None
    try:
        if with_source:
            source = subprocess.Popen([sys.executable, os.path.join(benchlib.HERE,
                                                                    'full_speed_source.py'),
                                       str(server.port)], stdout=subprocess.PIPE, text=True)
            if source.stdout.readline().strip() != 'streaming':
                sys.exit('title_requests: the full-speed source did not start')
        timing = timed_requests(server, count, spinwatch_marker)
    finally:
        if source:
            source.terminate()  # the process this driver started
            report = source.communicate(timeout=30)[0]
        status = server.stop()
    if status != 0:
        sys.exit(f'title_requests: spinwatch ended with status {status}')
    if source:
        fields = dict(re.findall(r'(\w+)=([0-9.]+)', report))
        timing.source_rate = float(fields['sent']) / float(fields['seconds']) / 2**20
    return timing


def stand_in_latency(peers, count):
    server = Server([os.path.join(peers, 'title-stand-in'), '--timeout', '120'])
    try:
        return timed_requests(server, count, lambda i: request_bytes(
            f'Bench%20-%20Title%20{i}').split(b'\r\n')[0])
    finally:
        server.stop()


def comment_latency(spinwatch, peers, tracks):
    cmd = [sys.executable, os.path.join(benchlib.PEERS, 'latency.py'), '--server',
           f'{spinwatch} --any-source --port {{port}}', '--tracks', str(tracks), '--interrupt']
    for _ in range(5):
        done = subprocess.run(cmd, capture_output=True, text=True)
        if 'Cannot listen on port' not in done.stderr:
            break  # else another program took the port it chose: try again
    if done.returncode != 0:
        sys.exit(f'title_requests: latency.py failed: {done.stdout} {done.stderr}')
    fields = dict(re.findall(r'(\w+)=([0-9.]+)', done.stdout))
    return float(fields['median_us']), float(fields['p99_us'])


def throughput_with_titles(spinwatch, peers, stream, scratch, per_second, mib):
    """The sender's throughput and the number of title requests answered while it streamed
    (its clock runs from the reply to its request until spinwatch has read everything)."""
    outfile = os.path.join(scratch, 'now.txt')
    server = spinwatch_server(spinwatch, ['--quiet', '--outfile', outfile])
    stop, answered, failures = threading.Event(), [], []

    def titles():
        while not stop.wait(1.0 / per_second):
            try:
                title_request(server.port, f'Side%20-%20{len(answered)}')
                answered.append(time.monotonic())
            except (OSError, SystemExit) as failure:
                failures.append(failure)
                return

    thread = threading.Thread(target=titles, daemon=True)
    thread.start()
    try:
        rate = intake_loopback.send(peers, server.port, stream)
        ended = time.monotonic()
    finally:
        stop.set()
        thread.join(30)
        status = server.stop()
    if status != 0:
        sys.exit(f'title_requests: spinwatch ended with status {status}')
    if failures:
        sys.exit(f'title_requests: a title request beside the stream failed: {failures[0]}')
    began = ended - mib / rate
    return rate, sum(1 for t in answered if began <= t <= ended)


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--spinwatch', required=True)
    ap.add_argument('--peers', required=True, help='folder with the built sink and sender')
    ap.add_argument('--requests', type=int, default=500)
    # 8 GiB: on a fast machine, 512 MiB streamed in a tenth of a second, so one of the
    # 10 title requests a second fell inside it; this many take a few seconds.
    ap.add_argument('--mib', type=int, default=8192)
    ap.add_argument('--rounds', type=int, default=3)
    ap.add_argument('--latency-goal', type=float, default=2.0)
    ap.add_argument('--throughput-goal', type=float, default=0.8)
    a = ap.parse_args()

    titles, idle, stand_in, comments = [], [], [], []
    for _ in range(2):
        comments.append(comment_latency(a.spinwatch, a.peers, a.requests))
        titles.append(title_latency(a.spinwatch, a.requests))
        idle.append(title_latency(a.spinwatch, a.requests, with_source=False))
        stand_in.append(stand_in_latency(a.peers, a.requests))
    c_med, c_p99 = min(comments)
    title, quiet, floor = min(titles), min(idle), min(stand_in)
    print(f'latency, {a.requests} each, best median of 2 rounds:\n'
          f'  comment header in the stream: median {c_med:.0f} us p99 {c_p99:.0f} us\n'
          f'  title request beside a full-speed source ({title.source_rate:.0f} MiB/s): '
          f'{title.text()}; the rounds\' medians '
          f'{", ".join(f"{t.median:.0f} us at {t.source_rate:.0f} MiB/s" for t in titles)}\n'
          f'  (for scale) title request, no source: {quiet.text()}\n'
          f'  (for scale) the same client against the C stand-in: {floor.text()}')
    print(f'ratio (for scale) title request to line, without connecting/comment header = '
          f'{title.to_line / c_med:.2f}')
    ok = benchlib.verdict('title request/comment header latency median', title.median / c_med,
                          f'<= {a.latency_goal}', title.median / c_med <= a.latency_goal)

    scratch = tempfile.mkdtemp(prefix='spinwatch-titles-')
    try:
        stream = os.path.join(scratch, 'long.ogg')
        intake_loopback.make_stream(stream, a.mib)
        sinks, ours, requests, plain = [], [], [], []
        for _ in range(a.rounds):
            sinks.append(intake_loopback.into_sink(a.peers, stream))
            rate, during = throughput_with_titles(a.spinwatch, a.peers, stream, scratch, 10,
                                                  a.mib)
            ours.append(rate)
            requests.append(during)
            plain.append(intake_loopback.into_spinwatch(a.spinwatch, a.peers, stream,
                                                        scratch)[0])
    finally:
        subprocess.run(['rm', '-rf', scratch], check=False)
    sink, rate = benchlib.median(sinks), benchlib.median(ours)
    print(f'throughput, {a.mib} MiB with 10 title requests a second: spinwatch --any-source '
          f'{rate:.0f} MiB/s (rounds {", ".join(f"{r:.0f}" for r in ours)}; title requests '
          f'answered while the stream ran: {", ".join(str(n) for n in requests)}), '
          f'sink {sink:.0f} MiB/s (rounds {", ".join(f"{r:.0f}" for r in sinks)})\n'
          f'  (for scale) the same stream into spinwatch without --any-source: '
          f'{benchlib.median(plain):.0f} MiB/s (rounds {", ".join(f"{r:.0f}" for r in plain)})')
    ok = benchlib.verdict('throughput with title requests spinwatch/sink', rate / sink,
                          f'>= {a.throughput_goal}', rate / sink >= a.throughput_goal) and ok
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
