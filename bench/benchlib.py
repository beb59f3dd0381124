"""Helpers shared by the benchmark drivers: where things are, starting and stopping the
processes they measure, and the verdict line each driver prints."""
import os
import socket
import statistics
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PEERS = os.path.join(HERE, 'peers')
FIXTURES = os.path.join(ROOT, 'tests', 'fixtures')
HEAD = os.path.join(FIXTURES, 'shout-request-head.txt')


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def connect_when_listening(port, timeout=30.0):
    """A connection to 127.0.0.1:port, tried until something listens there."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return socket.create_connection(('127.0.0.1', port), timeout=10)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.02)


def read_head(conn):
    """What a peer sends up to and including its head's empty line, or until it closes."""
    head = b''
    while b'\r\n\r\n' not in head:
        data = conn.recv(4096)
        if not data:
            break
        head += data
    return head


def wait_rusage(proc, timeout=30.0):
    """Waits for a child this driver started and returns (status, peak RSS in KiB)."""
    deadline = time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid == proc.pid:
            proc.returncode = os.waitstatus_to_exitcode(status)
            return proc.returncode, usage.ru_maxrss
        if time.monotonic() > deadline:
            proc.kill()  # started by this driver, ended by its own handle
            _, status, usage = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(status)
            return proc.returncode, usage.ru_maxrss
        time.sleep(0.01)


def median(values):
    return statistics.median(values)


def verdict(name, ratio, goal_text, met):
    print(f'ratio {name} = {ratio:.2f} (goal {goal_text}) {"MET" if met else "MISSED"}',
          flush=True)
    return met
