#!/usr/bin/python3
"""Track latency: the time from writing a comment header's last byte to reading the line
that reports it, for spinwatch printing to its console and for the minimal stand-in, each
over --tracks track changes, interleaved --rounds times. The ratio is spinwatch's median
over the stand-in's (best round of each, as both are at the mercy of the shared machine).
Also reports, without a goal, spinwatch's figure when it rewrites an output file too.

    track_latency.py --spinwatch BUILD/spinwatch --peers PEER_BUILD

Exits 1 when the ratio is over --goal (3) or a run fails."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

import benchlib


def latency(server, tracks, interrupt):
    cmd = [sys.executable, os.path.join(benchlib.PEERS, 'latency.py'), '--server', server,
           '--tracks', str(tracks)]
    if interrupt:
        cmd.append('--interrupt')
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f'track_latency: {server} failed ({done.returncode}): '
                 f'{done.stdout.strip()} {done.stderr.strip()}')
    fields = dict(re.findall(r'(\w+)=([0-9.]+)', done.stdout))
    return float(fields['median_us']), float(fields['p99_us'])


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--spinwatch', required=True)
    ap.add_argument('--peers', required=True, help='folder with the built echo-stand-in')
    ap.add_argument('--tracks', type=int, default=1000)
    ap.add_argument('--rounds', type=int, default=2)
    ap.add_argument('--goal', type=float, default=3.0)
    a = ap.parse_args()

    stand_in = f'{os.path.join(a.peers, "echo-stand-in")} --port {{port}}'
    console = f'{a.spinwatch} --port {{port}}'
    with tempfile.TemporaryDirectory(prefix='spinwatch-latency-') as scratch:
        with_file = f'{a.spinwatch} --port {{port}} --outfile {os.path.join(scratch, "now.txt")}'
        theirs, ours, ours_file = [], [], []
        for _ in range(a.rounds):
            theirs.append(latency(stand_in, a.tracks, False))
            ours.append(latency(console, a.tracks, True))
            ours_file.append(latency(with_file, a.tracks, True))

    best = lambda runs: min(runs)  # noqa: E731  (by median, then p99)
    (t_med, t_p99), (o_med, o_p99), (f_med, f_p99) = best(theirs), best(ours), best(ours_file)
    print(f'latency, {a.tracks} tracks (best median of {a.rounds} rounds): stand-in median '
          f'{t_med:.0f} us p99 {t_p99:.0f} us; spinwatch console median {o_med:.0f} us p99 '
          f'{o_p99:.0f} us; spinwatch console + output file median {f_med:.0f} us p99 '
          f'{f_p99:.0f} us')
    print(f'ratio latency with output file spinwatch/stand-in median = {f_med / t_med:.2f} '
          f'(no goal: a file rewrite costs 100 to 200 us on this disk)')
    met = benchlib.verdict('latency spinwatch/stand-in median', o_med / t_med, f'<= {a.goal}',
                           o_med / t_med <= a.goal)
    return 0 if met else 1


if __name__ == '__main__':
    sys.exit(main())
