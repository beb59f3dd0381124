#!/usr/bin/python3
"""--from on a long stream: spinwatch's CPU time against curl's.

A stand-in server on 127.0.0.1 answers each listener as a streaming server answers one that
sends Icy-MetaData: 1 (icy-metaint: 16000), then sends --mib MiB of MP3-like bytes with a
new StreamTitle every 2 MB as fast as the listener reads, and closes. spinwatch --from reads
it to its end, printing each title (its console to a pipe that the driver reads); curl
reads the same stream to /dev/null. Both are timed by their CPU time (user + system, from
wait4), in interleaved rounds; the ratio is spinwatch's median over curl's (goal: at most
2). spinwatch must print every title once.

    from_url.py --spinwatch BUILD/spinwatch [--mib 256] [--rounds 5]

Exits 1 when the goal is missed or a run fails."""
import argparse
import os
import random
import signal
import socket
import subprocess
import sys
import threading
import time

import benchlib

METAINT = 16000
TITLE_EVERY = 2_000_000


def make_stream(mib):
    """The body and the number of titles in it."""
    rng = random.Random(7)
    audio = bytes(rng.getrandbits(8) for _ in range(1 << 20))
    pieces, titles, at, sent = [], 0, 0, 0
    total = mib << 20
    while sent < total:
        chunk = audio[at:at + METAINT]
        if len(chunk) < METAINT:
            chunk += audio[:METAINT - len(chunk)]
        at = (at + METAINT) % len(audio)
        pieces.append(chunk)
        sent += METAINT
        if sent // TITLE_EVERY >= titles:
            text = f"StreamTitle='Artist {titles} - Title {titles}';StreamUrl='';".encode()
            length = (len(text) + 15) // 16
            pieces.append(bytes([length]) + text + b'\0' * (length * 16 - len(text)))
            titles += 1
        else:
            pieces.append(b'\0')
    return b''.join(pieces), titles


class Server:
    """Serves the stream to every listener, on a thread of the driver."""

    def __init__(self, body):
        self.body = memoryview(body)
        self.sock = socket.socket()
        self.sock.bind(('127.0.0.1', 0))
        self.sock.listen(4)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            conn, _ = self.sock.accept()
            with conn:
                head = benchlib.read_head(conn)
                if b'Icy-MetaData: 1' not in head:
                    conn.sendall(b'HTTP/1.0 400 Bad Request\r\n\r\n')
                    continue
                conn.sendall(b'HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n'
                             b'icy-metaint: %d\r\n\r\n' % METAINT)
                try:
                    for at in range(0, len(self.body), 1 << 20):
                        conn.sendall(self.body[at:at + (1 << 20)])
                except OSError:
                    pass


def cpu_of(proc, timeout=120.0):
    """Waits for a child of this driver; returns its CPU seconds."""
    deadline = time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid == proc.pid:
            proc.returncode = os.waitstatus_to_exitcode(status)
            return usage.ru_utime + usage.ru_stime
        if time.monotonic() > deadline:
            proc.kill()  # started by this driver, ended by its own handle
            os.wait4(proc.pid, 0)
            raise RuntimeError(f'{proc.args[0]} did not end')
        time.sleep(0.005)


def run_spinwatch(spinwatch, url, titles):
    proc = subprocess.Popen([spinwatch, '--from', url], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    lines = []
    reader = threading.Thread(target=lambda: lines.extend(proc.stdout), daemon=True)
    reader.start()
    # The end of the stream is told on standard error; then it would try again.
    error = proc.stderr.readline()
    if not error.startswith('Lost the stream'):
        proc.kill()
        raise RuntimeError(f'spinwatch said: {error!r}')
    proc.send_signal(signal.SIGINT)
    seconds = cpu_of(proc)
    reader.join(10)
    tracks = [line for line in lines if line.startswith('Artist ')]
    expected = [f'Artist {i} - Title {i}\n' for i in range(titles)]
    if tracks != expected:
        raise RuntimeError(f'spinwatch printed {len(tracks)} of {titles} titles')
    return seconds


def run_curl(url, size):
    proc = subprocess.Popen(['curl', '-s', '-H', 'Icy-MetaData: 1', '-o', '/dev/null',
                             '-w', '%{size_download}', url], stdout=subprocess.PIPE, text=True)
    out = proc.stdout.read()
    seconds = cpu_of(proc)
    if proc.returncode != 0 or int(out) != size:
        raise RuntimeError(f'curl read {out} of {size} bytes (status {proc.returncode})')
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--spinwatch', required=True)
    parser.add_argument('--mib', type=int, default=256)
    parser.add_argument('--rounds', type=int, default=5)
    args = parser.parse_args()
    body, titles = make_stream(args.mib)
    server = Server(body)
    url = f'http://127.0.0.1:{server.port}/live'
    ours, theirs = [], []
    try:
        for _ in range(args.rounds):
            ours.append(run_spinwatch(args.spinwatch, url, titles))
            theirs.append(run_curl(url, len(body)))
    except RuntimeError as failure:
        print(f'from_url: {failure}', file=sys.stderr)
        return 1
    print(f'{args.mib} MiB with {titles} titles, CPU seconds per round: spinwatch '
          + ', '.join(f'{s:.3f}' for s in ours) + '; curl ' + ', '.join(f'{s:.3f}' for s in theirs))
    ratio = benchlib.median(ours) / benchlib.median(theirs)
    print(f'median CPU: spinwatch {benchlib.median(ours) * 1000:.0f} ms, '
          f'curl {benchlib.median(theirs) * 1000:.0f} ms')
    return 0 if benchlib.verdict('from_url_cpu', ratio, '<= 2', ratio <= 2) else 1


if __name__ == '__main__':
    sys.exit(main())
