#!/usr/bin/python3
"""End-to-end intake over loopback: the same sender streams the same bytes (a track every
2 MB) once into the sink, which only discards them, and once into a running spinwatch
(--quiet, an output file), interleaved --rounds times with the minimal C stand-in (shown
for scale, no goal). The ratio is spinwatch's median
throughput over the sink's. The same run with the browser overlay on (--web-port) and one
browser's event stream connected (a client that reads /events to the end) has the same goal.
A second, shorter stream shows whether spinwatch's peak resident memory grows with the
stream's length.

    intake_loopback.py --spinwatch BUILD/spinwatch --peers PEER_BUILD [--mib 512]

Exits 1 when the ratio is under --goal (0.8), when the peak memory on the long stream
passes the short one's by more than --rss-slack-kib, or when a run fails."""
import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import benchlib


def make_stream(path, mib):
    subprocess.run([sys.executable, os.path.join(benchlib.PEERS, 'make-stream.py'), path,
                    str(mib), '--audio-repeat', '300'], check=True, stdout=subprocess.DEVNULL)


def send(peers, port, stream):
    out = subprocess.run([os.path.join(peers, 'sender'), '--port', str(port), '--head',
                          benchlib.HEAD, '--file', stream, '--timeout', '120'],
                         check=True, capture_output=True, text=True).stdout
    return float(re.search(r'MiBps=([0-9.]+)', out).group(1))


def into_sink(peers, stream):
    sink = subprocess.Popen([os.path.join(peers, 'sink'), '--timeout', '120'],
                            stdout=subprocess.PIPE, text=True)
    port = int(sink.stdout.readline().split('port=')[1])
    try:
        return send(peers, port, stream)
    finally:
        benchlib.wait_rusage(sink)


def into_stand_in(peers, stream):
    stand_in = subprocess.Popen([os.path.join(peers, 'echo-stand-in'), '--timeout', '120'],
                                stdout=subprocess.PIPE, text=True)
    port = int(stand_in.stdout.readline().split('port=')[1])
    try:
        return send(peers, port, stream)
    finally:
        stand_in.stdout.read()  # its lines, one per comment header
        benchlib.wait_rusage(stand_in)


class EventClient(threading.Thread):
    """One browser's event stream: connects to /events once the overlay listens and reads
    until spinwatch closes it, keeping what arrived."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port, self.received = port, bytearray()
        self.connected = threading.Event()

    def run(self):
        for _ in range(400):
            try:
                conn = socket.create_connection(('127.0.0.1', self.port), timeout=120)
                break
            except OSError:
                time.sleep(0.025)
        else:
            return
        with conn:
            conn.sendall(b'GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n')
            while True:
                data = conn.recv(65536)
                if not data:
                    return
                self.received += data
                if b'retry:' in self.received:
                    self.connected.set()

    def events(self):
        return self.received.count(b'\ndata: ')


def into_spinwatch(spinwatch, peers, stream, scratch, web=False):
    port = benchlib.free_port()
    outfile = os.path.join(scratch, 'now-playing.txt')
    command = [spinwatch, '--port', str(port), '--quiet', '--outfile', outfile]
    client = None
    if web:
        web_port = benchlib.free_port()
        command += ['--web-port', str(web_port)]
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    try:
        if web:
            client = EventClient(web_port)
            client.start()
            if not client.connected.wait(30):
                sys.exit('intake_loopback: the overlay\'s event stream did not start')
        rate = send(peers, port, stream)  # the sender retries until spinwatch listens
    finally:
        proc.send_signal(signal.SIGINT)  # the process this driver started
        status, rss_kib = benchlib.wait_rusage(proc)
    if client is not None:
        client.join(30)
        into_spinwatch.events = client.events()
    if status != 0:
        sys.exit(f'intake_loopback: spinwatch ended with status {status}')
    with open(outfile, encoding='utf-8') as f:
        if not f.read().strip():
            sys.exit('intake_loopback: spinwatch wrote no track to its output file')
    return rate, rss_kib


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--spinwatch', required=True)
    ap.add_argument('--peers', required=True, help='folder with the built sink and sender')
    ap.add_argument('--mib', type=int, default=512)
    ap.add_argument('--short-mib', type=int, default=64)
    ap.add_argument('--rounds', type=int, default=3)
    ap.add_argument('--goal', type=float, default=0.8)
    ap.add_argument('--rss-slack-kib', type=int, default=2048)
    a = ap.parse_args()

    scratch = tempfile.mkdtemp(prefix='spinwatch-loopback-')
    try:
        long_stream = os.path.join(scratch, 'long.ogg')
        short_stream = os.path.join(scratch, 'short.ogg')
        make_stream(long_stream, a.mib)
        make_stream(short_stream, a.short_mib)
        sink_rates, ours_rates, long_rss, short_rss, stand_in_rates = [], [], [], [], []
        web_rates, web_events = [], []
        for _ in range(a.rounds):
            sink_rates.append(into_sink(a.peers, long_stream))
            stand_in_rates.append(into_stand_in(a.peers, long_stream))
            rate, rss = into_spinwatch(a.spinwatch, a.peers, long_stream, scratch)
            ours_rates.append(rate)
            long_rss.append(rss)
            short_rss.append(into_spinwatch(a.spinwatch, a.peers, short_stream, scratch)[1])
            web_rates.append(into_spinwatch(a.spinwatch, a.peers, long_stream, scratch, web=True)[0])
            web_events.append(into_spinwatch.events)
    finally:
        shutil.rmtree(scratch)

    sink, ours = benchlib.median(sink_rates), benchlib.median(ours_rates)
    rounds = ', '.join(f'{o:.0f}/{s:.0f}' for o, s in zip(ours_rates, sink_rates))
    print(f'loopback {a.mib} MiB, a track every 2 MB: sink {sink:.0f} MiB/s, spinwatch '
          f'{ours:.0f} MiB/s (median of {a.rounds}; per round spinwatch/sink {rounds})')
    stand_in = benchlib.median(stand_in_rates)
    print(f'for scale: the minimal C stand-in (prints a line per comment header, writes no '
          f'file) {stand_in:.0f} MiB/s = {stand_in / sink:.2f} of the sink')
    web = benchlib.median(web_rates)
    web_rounds = ', '.join(f'{o:.0f}/{s:.0f}' for o, s in zip(web_rates, sink_rates))
    print(f'with --web-port and one event stream: spinwatch {web:.0f} MiB/s (per round '
          f'spinwatch/sink {web_rounds}; events received per round {web_events})')
    print(f'peak RSS: {a.mib} MiB stream {max(long_rss)} KiB, {a.short_mib} MiB stream '
          f'{max(short_rss)} KiB')
    met = benchlib.verdict('loopback spinwatch/sink MiB/s', ours / sink, f'>= {a.goal}',
                           ours / sink >= a.goal)
    web_met = benchlib.verdict('loopback with overlay spinwatch/sink MiB/s', web / sink,
                               f'>= {a.goal}', web / sink >= a.goal)
    flat = max(long_rss) <= max(short_rss) + a.rss_slack_kib
    flat = benchlib.verdict(f'peak RSS {a.mib}/{a.short_mib} MiB stream',
                            max(long_rss) / max(short_rss),
                            f'no growth beyond {a.rss_slack_kib} KiB', flat)
    return 0 if met and web_met and flat else 1


if __name__ == '__main__':
    sys.exit(main())
