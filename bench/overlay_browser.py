#!/usr/bin/python3
"""What the overlay's event stream costs a browser that shows it.

spinwatch --web-port serves a template page (-o PAGE.html -t) that holds nothing but an
event source on /events; one track is streamed in first, so the page and its first event
are there. Headless Chromium shows that page for --seconds, and its CPU time (user +
system of all its processes, from /proc) is taken over that span after it has settled.
The peer is a stand-in server that serves the same page and sends the event stream's head
and one event, then nothing more: a browser's cost of an event stream that is left idle.
Rounds interleave the two; the ratio is spinwatch's median over the stand-in's (goal: at
most 2). The bytes that spinwatch sent the browser in the span are shown too (its comment
lines each second).

    overlay_browser.py --spinwatch BUILD/spinwatch [--seconds 60] [--rounds 3]

Exits 1 when the goal is missed, no browser is installed or a run fails."""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

import benchlib

PAGE = ('<html><body>x<script>let n = 0;\n'
        'new EventSource("/events").onmessage = () => { n++; };</script></body></html>\n')
SETTLE = 6.0  # seconds for the browser to start and load the page


def chromium():
    for path in ('/usr/bin/chromium', '/usr/bin/chromium-browser'):
        if os.access(path, os.X_OK):
            return path
    return None


def cpu_ticks(marker):
    """User + system ticks of every process whose command line holds `marker`."""
    total = 0
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open(f'/proc/{pid}/cmdline', 'rb') as f:
                if marker.encode() not in f.read():
                    continue
            with open(f'/proc/{pid}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
    return total


def bytes_acked(port):
    """Bytes that the sockets on local port `port` have had acknowledged (ss -tni)."""
    out = subprocess.run(['ss', '-tni', 'sport', '=', f':{port}'], capture_output=True,
                         text=True, check=False).stdout
    return sum(int(word.split(':')[1]) for word in out.split() if word.startswith('bytes_acked:'))


def browse(url, seconds, count=lambda: 0):
    """Chromium's CPU seconds while it shows `url` for `seconds`, after it settled, and
    how far `count` went meanwhile."""
    profile = tempfile.mkdtemp(prefix='spinwatch-bench-chromium-')
    browser = subprocess.Popen(
        [chromium(), '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         f'--user-data-dir={profile}', url],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(SETTLE)
        start, counted = cpu_ticks(profile), count()
        time.sleep(seconds)
        return ((cpu_ticks(profile) - start) / os.sysconf('SC_CLK_TCK'), count() - counted)
    finally:
        browser.terminate()  # started here, ended by its own handle
        try:
            browser.wait(10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()
        shutil.rmtree(profile, ignore_errors=True)


def stream_one_track(port):
    with open(os.path.join(benchlib.FIXTURES, 'three-tracks-chained.ogg'), 'rb') as f:
        body = f.read()
    with socket.create_connection(('127.0.0.1', port)) as s:
        s.sendall(b'SOURCE /live HTTP/1.0\r\nContent-Type: application/ogg\r\n\r\n' + body)


def spinwatch_round(program, seconds, folder):
    source, web = benchlib.free_port(), benchlib.free_port()
    template = os.path.join(folder, 'page.tpl')
    with open(template, 'w') as f:
        f.write(PAGE)
    proc = subprocess.Popen(
        [program, '-q', '-p', str(source), '--web-port', str(web),
         '-o', os.path.join(folder, 'now.html'), '-t', template],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        benchlib.connect_when_listening(source, 10).close()
        benchlib.connect_when_listening(web, 10).close()
        stream_one_track(source)
        return browse(f'http://127.0.0.1:{web}/output', seconds, lambda: bytes_acked(web))
    finally:
        proc.send_signal(2)
        benchlib.wait_rusage(proc)


class StandIn:
    """Serves the page and an event stream that sends one event and then stays idle."""

    def __init__(self):
        self.server = socket.create_server(('127.0.0.1', 0))
        self.port = self.server.getsockname()[1]
        self.streams = 0
        self.clients = []
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            self.clients.append(client)
            threading.Thread(target=self.answer, args=(client,), daemon=True).start()

    def answer(self, client):
        head = benchlib.read_head(client)
        if b'\r\n\r\n' not in head:
            return
        path = head.split(b' ')[1]
        if path == b'/events':
            self.streams += 1
            client.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n'
                           b'Cache-Control: no-store\r\n\r\nretry: 2000\n\n'
                           b'id: 1\ndata: {"track":{"title":"Track"}}\n\n')
            while client.recv(4096):
                pass
        else:
            body = PAGE.encode()
            client.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n'
                           b'Content-Length: ' + str(len(body)).encode() +
                           b'\r\nConnection: close\r\n\r\n' + body)
            client.close()

    def close(self):
        self.server.close()
        for client in self.clients:
            client.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--spinwatch', required=True)
    parser.add_argument('--seconds', type=float, default=60)
    parser.add_argument('--rounds', type=int, default=3)
    args = parser.parse_args()
    if not chromium():
        print('overlay: no chromium installed (tools/setup.sh --test installs it)', file=sys.stderr)
        return 1
    ours, peers = [], []
    with tempfile.TemporaryDirectory() as folder:
        for round_number in range(1, args.rounds + 1):
            cpu, acked = spinwatch_round(args.spinwatch, args.seconds, folder)
            stand_in = StandIn()
            try:
                peer, _ = browse(f'http://127.0.0.1:{stand_in.port}/', args.seconds)
                if stand_in.streams < 1:
                    print('overlay: the browser never opened the stand-in\'s event stream',
                          file=sys.stderr)
                    return 1
            finally:
                stand_in.close()
            if acked < args.seconds * 16 * 1024:
                print(f'overlay: spinwatch sent the browser only {acked} bytes in '
                      f'{args.seconds:.0f} s: its event stream was not open', file=sys.stderr)
                return 1
            ours.append(cpu)
            peers.append(peer)
            print(f'round {round_number}: browser CPU {cpu:.2f} s with spinwatch '
                  f'({acked / args.seconds / 1024:.1f} KiB/s sent), {peer:.2f} s with the '
                  f'idle stand-in, over {args.seconds:.0f} s')
    mine, theirs = benchlib.median(ours), benchlib.median(peers)
    per_minute = (mine - theirs) * 60 / args.seconds
    print(f'browser CPU: {mine:.2f} s against {theirs:.2f} s (median), '
          f'{per_minute:+.3f} s a minute')
    ratio = mine / theirs if theirs > 0 else float('inf')
    return 0 if benchlib.verdict('overlay browser CPU', ratio, 'at most 2', ratio <= 2) else 1


if __name__ == '__main__':
    sys.exit(main())
