#!/usr/bin/python3
"""A PUT source for the titles benchmark, in a process of its own so that its sending never
competes with the timing client: connects to 127.0.0.1:PORT, sends PUT /live (audio/mpeg,
Expect: 100-continue), prints "streaming" once the 200 reply has come, then sends MP3-like
bytes (read and dropped by spinwatch) as fast as they are taken until SIGTERM, and prints
"sent=BYTES seconds=S".

    full_speed_source.py PORT"""
import signal
import socket
import sys
import time


class Stop(Exception):
    pass


def on_term(signum, frame):
    raise Stop()


def main():
    port = int(sys.argv[1])
    signal.signal(signal.SIGTERM, on_term)
    conn = socket.create_connection(('127.0.0.1', port), timeout=30)
    conn.sendall(b'PUT /live HTTP/1.1\r\nContent-Type: audio/mpeg\r\n'
                 b'Expect: 100-continue\r\n\r\n')
    reply = b''
    while b'200 OK\r\n' not in reply or not reply.endswith(b'\r\n\r\n'):
        got = conn.recv(4096)
        if not got:
            sys.exit(f'full_speed_source: closed before the reply; so far {reply!r}')
        reply += got
    conn.settimeout(None)
    print('streaming', flush=True)
    chunk = memoryview(b'\xff\xfb' * (512 * 1024))
    sent, started = 0, time.monotonic()
    try:
        while True:
            sent += conn.send(chunk)
    except Stop:
        pass
    print(f'sent={sent} seconds={time.monotonic() - started:.6f}', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
