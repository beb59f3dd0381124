#!/usr/bin/python3
"""Template rendering: one template that loops over --records records (artist, title, and
the album only when present), rendered by spinwatch's engine (bench/history.tpl), by Jinja2
(autoescape) and by a plain Python loop, interleaved --rounds times, best of --runs renders
each. The records and the peers come from peers/template-peers.py; the three texts must be
identical. Each round runs the program twice: in a fresh process, and in one whose heap was
scattered first (--scatter: many odd-sized blocks allocated and most of them freed before the
records and the template are made), as after a while of running.

    template_loop.py --program BUILD/template_loop_bench

Exits 1 when spinwatch, in either process, is not --goal (15) times as fast as Jinja2, not
--loop-goal (2) times as fast as the plain loop, or its text differs. The program also times a loop written by hand in C++ that makes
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
        scattered_out = os.path.join(scratch, 'scattered.txt')
        jinja_s, loop_s, ours_s, scattered_s, hand_s, faults = [], [], [], [], [], {}

        def ours(path, *extra):
            done = subprocess.run([a.program, '--template', os.path.join(benchlib.HERE,
                                                                          'history.tpl'),
                                   '--records', records, '--out', path, '--runs', str(a.runs),
                                   *extra],
                                  capture_output=True, text=True)
            if done.returncode != 0:
                sys.exit(f'template_loop: {a.program} failed: {done.stderr.strip()}')
            found = dict(re.findall(r'(\w+)=([0-9.]+)', done.stdout))
            return {k: float(v) for k, v in found.items()}

        for _ in range(a.rounds):
            j, jinja_text = peers.best_of(a.runs, lambda: jinja.render(history=history))
            p, loop_text = peers.best_of(a.runs, lambda: peers.plain_loop(history))
            fresh = ours(out)
            scattered = ours(scattered_out, '--scatter')
            jinja_s.append(j)
            loop_s.append(p)
            ours_s.append(fresh['best_ms'] / 1e3)
            scattered_s.append(scattered['best_ms'] / 1e3)
            hand_s.append(fresh['hand_ms'] / 1e3)
            faults.setdefault('fresh', []).append(fresh['faults'])
            faults.setdefault('scattered', []).append(scattered['faults'])
        with open(out, encoding='utf-8') as f:
            ours_text = f.read()
        with open(scattered_out, encoding='utf-8') as f:
            scattered_text = f.read()

    same = ours_text == scattered_text == jinja_text == loop_text
    j, p, h = min(jinja_s) * 1e3, min(loop_s) * 1e3, min(hand_s) * 1e3
    o, s = min(ours_s) * 1e3, min(scattered_s) * 1e3
    print(f'template, {a.records} records (best of {a.runs} x {a.rounds}): Jinja2 {j:.2f} ms, '
          f'plain Python loop {p:.2f} ms, spinwatch {o:.2f} ms, in a scattered heap {s:.2f} ms; '
          f'texts identical: {"yes" if same else "NO"}')
    print(f'page faults per render: {max(faults["fresh"]):.1f}, in a scattered heap '
          f'{max(faults["scattered"]):.1f} (the most of any round)')
    print(f'for scale: the same text from a loop written by hand in C++ {h:.2f} ms; '
          f'spinwatch takes {o / h:.1f} times as long')
    met = True
    for name, ms in (('', o), (' (scattered heap)', s)):
        met = benchlib.verdict(f'template Jinja2/spinwatch time{name}', j / ms, f'>= {a.goal}',
                               j / ms >= a.goal) and met
        met = benchlib.verdict(f'template plain-loop/spinwatch time{name}', p / ms,
                               f'>= {a.loop_goal}', p / ms >= a.loop_goal) and met
    if not same:
        print('template_loop: spinwatch rendered a different text', file=sys.stderr)
    return 0 if met and same else 1


if __name__ == '__main__':
    sys.exit(main())
