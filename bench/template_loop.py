#!/usr/bin/python3
"""Template rendering: one template that loops over --records records (artist, title, and
the album only when present), rendered by spinwatch's engine (bench/history.tpl), by Jinja2
(autoescape) and by a plain Python loop, interleaved --rounds times, best of --runs renders
each. The records and the peers come from peers/template-peers.py; the three texts must be
identical.

    template_loop.py --program BUILD/template_loop_bench

Exits 1 when spinwatch is not --goal (15) times as fast as Jinja2, not --loop-goal (2) times
as fast as the plain loop, or its text differs. The program also times a loop written by hand in C++ that makes
the same text (it fails when that text differs): the least a render can cost, shown for scale."""
import argparse
import importlib.util
import os
import re
import subprocess
import sys
import tempfile

import jinja2

import benchlib


def load_peers():
    found = importlib.util.spec_from_file_location(
        'template_peers', os.path.join(benchlib.PEERS, 'template-peers.py'))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--program', required=True, help='the built template_loop_bench')
    ap.add_argument('--records', type=int, default=10000)
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--rounds', type=int, default=5)
    ap.add_argument('--goal', type=float, default=15.0)
    ap.add_argument('--loop-goal', type=float, default=2.0)
    a = ap.parse_args()

    peers = load_peers()
    history = peers.make_history(a.records, False)
    jinja = jinja2.Environment(autoescape=True).from_string(peers.TEMPLATE)
    with tempfile.TemporaryDirectory(prefix='spinwatch-template-') as scratch:
        records = os.path.join(scratch, 'records.tsv')
        with open(records, 'w', encoding='utf-8') as f:
            for r in history:
                fields = [r['artist'], r['title']] + ([r['album']] if 'album' in r else [])
                assert not any(c in v for v in fields for c in '\t\n')
                f.write('\t'.join(fields) + '\n')
        out = os.path.join(scratch, 'out.txt')
        jinja_s, loop_s, ours_s, hand_s = [], [], [], []
        for _ in range(a.rounds):
            j, jinja_text = peers.best_of(a.runs, lambda: jinja.render(history=history))
            p, loop_text = peers.best_of(a.runs, lambda: peers.plain_loop(history))
            done = subprocess.run([a.program, '--template', os.path.join(benchlib.HERE,
                                                                          'history.tpl'),
                                   '--records', records, '--out', out, '--runs', str(a.runs)],
                                  capture_output=True, text=True)
            if done.returncode != 0:
                sys.exit(f'template_loop: {a.program} failed: {done.stderr.strip()}')
            jinja_s.append(j)
            loop_s.append(p)
            ours_s.append(float(re.search(r'best_ms=([0-9.]+)', done.stdout).group(1)) / 1e3)
            hand_s.append(float(re.search(r'hand_ms=([0-9.]+)', done.stdout).group(1)) / 1e3)
        with open(out, encoding='utf-8') as f:
            ours_text = f.read()

    same = ours_text == jinja_text == loop_text
    j, p, o, h = min(jinja_s) * 1e3, min(loop_s) * 1e3, min(ours_s) * 1e3, min(hand_s) * 1e3
    print(f'template, {a.records} records (best of {a.runs} x {a.rounds}): Jinja2 {j:.2f} ms, '
          f'plain Python loop {p:.2f} ms, spinwatch {o:.2f} ms; texts identical: '
          f'{"yes" if same else "NO"}')
    print(f'for scale: the same text from a loop written by hand in C++ {h:.2f} ms; '
          f'spinwatch takes {o / h:.1f} times as long')
    met = benchlib.verdict('template Jinja2/spinwatch time', j / o, f'>= {a.goal}',
                           j / o >= a.goal)
    met = benchlib.verdict('template plain-loop/spinwatch time', p / o, f'>= {a.loop_goal}',
                           p / o >= a.loop_goal) and met
    if not same:
        print('template_loop: spinwatch rendered a different text', file=sys.stderr)
    return 0 if met and same else 1


if __name__ == '__main__':
    sys.exit(main())
