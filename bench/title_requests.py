#!/usr/bin/python3
"""Title requests beside a stream (--any-source).

Latency: the time from sending a title request (a new connection, GET /admin/metadata with
song=) to reading the console line that reports it, while a source streams MP3-like bytes
into spinwatch as fast as it takes them; against the time from a comment header's last byte
in an Ogg stream to its console line (latency.py on the same spinwatch, --any-source on).
The ratio is the title request's median over the comment header's (goal: at most 2).

Throughput: the sender streams --mib MiB of Ogg (a track every 2 MB) into spinwatch
--any-source --quiet --outfile while a client sends 10 title requests a second, against the
same sender into the sink (goal: at least 0.8 of the sink's median).

    title_requests.py --spinwatch BUILD/spinwatch --peers PEER_BUILD

Exits 1 when a goal is missed or a run fails."""
import argparse
import os
import queue
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import benchlib
import intake_loopback


class Spinwatch:
    """spinwatch --any-source on a free port; its console lines go to a queue."""

    def __init__(self, spinwatch, extra=()):
        self.port = benchlib.free_port()
        self.proc = subprocess.Popen([spinwatch, '--any-source', '--port', str(self.port),
                                      *extra], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip('\n'))

    def connect(self, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            try:
                return socket.create_connection(('127.0.0.1', self.port), timeout=10)
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.02)

    def stop(self):
        self.proc.send_signal(signal.SIGINT)  # the process this driver started
        status, _ = benchlib.wait_rusage(self.proc)
        return status


def title_request(port, song):
    request = (f'GET /admin/metadata?mode=updinfo&mount=/live&song={song} HTTP/1.0\r\n'
               'Authorization: Basic c291cmNlOmhhY2ttZQ==\r\n\r\n').encode()
    with socket.create_connection(('127.0.0.1', port), timeout=10) as conn:
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn.sendall(request)
        reply = b''
        while chunk := conn.recv(4096):
            reply += chunk
    if not reply.startswith(b'HTTP/1.0 200 OK'):
        sys.exit(f'title_requests: the title request was answered {reply[:40]!r}')


class FullSpeedSource(threading.Thread):
    """A PUT source that sends MP3-like bytes (read and dropped) until stopped."""

    def __init__(self, server):
        super().__init__(daemon=True)
        self.conn = server.connect()
        self.conn.sendall(b'PUT /live HTTP/1.1\r\nContent-Type: audio/mpeg\r\n'
                          b'Expect: 100-continue\r\n\r\n')
        reply = b''
        while b'200 OK\r\n' not in reply or not reply.endswith(b'\r\n\r\n'):
            reply += self.conn.recv(4096)
        self.stopping, self.sent = threading.Event(), 0

    def run(self):
        chunk = b'\xff\xfb' * (512 * 1024)
        while not self.stopping.is_set():
            self.conn.sendall(chunk)
            self.sent += len(chunk)
        self.conn.close()


def title_latency(spinwatch, count):
    server = Spinwatch(spinwatch)
    source = FullSpeedSource(server)
    source.start()
    started = time.monotonic()
    times = []
    try:
        for i in range(count):
            marker = f'Bench - Title {i}'
            begin = time.perf_counter()
            title_request(server.port, f'Bench%20-%20Title%20{i}')
            while True:
                line = server.lines.get(timeout=10)
                if line == marker:
                    break
            times.append((time.perf_counter() - begin) * 1e6)
    finally:
        elapsed = time.monotonic() - started
        source.stopping.set()
        source.join(30)
        status = server.stop()
    if status != 0:
        sys.exit(f'title_requests: spinwatch ended with status {status}')
    times.sort()
    rate = source.sent / elapsed / 2**20
    return benchlib.median(times), times[int(len(times) * 0.99) - 1], rate


def comment_latency(spinwatch, peers, tracks):
    cmd = [sys.executable, os.path.join(benchlib.PEERS, 'latency.py'), '--server',
           f'{spinwatch} --any-source --port {{port}}', '--tracks', str(tracks), '--interrupt']
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f'title_requests: latency.py failed: {done.stdout} {done.stderr}')
    fields = dict(re.findall(r'(\w+)=([0-9.]+)', done.stdout))
    return float(fields['median_us']), float(fields['p99_us'])


def throughput_with_titles(spinwatch, peers, stream, scratch, per_second):
    outfile = os.path.join(scratch, 'now.txt')
    server = Spinwatch(spinwatch, ['--quiet', '--outfile', outfile])
    stop, sent = threading.Event(), [0]

    def titles():
        while not stop.wait(1.0 / per_second):
            try:
                title_request(server.port, f'Side%20-%20{sent[0]}')
                sent[0] += 1
            except OSError:
                pass  # not listening yet

    thread = threading.Thread(target=titles, daemon=True)
    thread.start()
    try:
        rate = intake_loopback.send(peers, server.port, stream)
    finally:
        stop.set()
        thread.join(30)
        status = server.stop()
    if status != 0:
        sys.exit(f'title_requests: spinwatch ended with status {status}')
    return rate, sent[0]


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--spinwatch', required=True)
    ap.add_argument('--peers', required=True, help='folder with the built sink and sender')
    ap.add_argument('--requests', type=int, default=500)
    ap.add_argument('--mib', type=int, default=512)
    ap.add_argument('--rounds', type=int, default=3)
    ap.add_argument('--latency-goal', type=float, default=2.0)
    ap.add_argument('--throughput-goal', type=float, default=0.8)
    a = ap.parse_args()

    titles, comments = [], []
    for _ in range(2):
        comments.append(comment_latency(a.spinwatch, a.peers, a.requests))
        titles.append(title_latency(a.spinwatch, a.requests))
    c_med, c_p99 = min(comments)
    t_med, t_p99, source_rate = min(titles)
    print(f'latency, {a.requests} each (best median of 2 rounds): comment header in the stream '
          f'median {c_med:.0f} us p99 {c_p99:.0f} us; title request beside a full-speed source '
          f'({source_rate:.0f} MiB/s) median {t_med:.0f} us p99 {t_p99:.0f} us')
    ok = benchlib.verdict('title request/comment header latency median', t_med / c_med,
                          f'<= {a.latency_goal}', t_med / c_med <= a.latency_goal)

    scratch = tempfile.mkdtemp(prefix='spinwatch-titles-')
    try:
        stream = os.path.join(scratch, 'long.ogg')
        intake_loopback.make_stream(stream, a.mib)
        sinks, ours, requests = [], [], []
        for _ in range(a.rounds):
            sinks.append(intake_loopback.into_sink(a.peers, stream))
            rate, sent = throughput_with_titles(a.spinwatch, a.peers, stream, scratch, 10)
            ours.append(rate)
            requests.append(sent)
    finally:
        subprocess.run(['rm', '-rf', scratch], check=False)
    sink, rate = benchlib.median(sinks), benchlib.median(ours)
    print(f'throughput, {a.mib} MiB with 10 title requests a second ({requests} sent per round): '
          f'spinwatch {rate:.0f} MiB/s (rounds {", ".join(f"{r:.0f}" for r in ours)}), '
          f'sink {sink:.0f} MiB/s (rounds {", ".join(f"{r:.0f}" for r in sinks)})')
    ok = benchlib.verdict('throughput with title requests spinwatch/sink', rate / sink,
                          f'>= {a.throughput_goal}', rate / sink >= a.throughput_goal) and ok
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
