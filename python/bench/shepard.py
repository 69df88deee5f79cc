"""Benchmark: the Shepard diagram's time and peak memory at n items.

    TOVI_EXT_MODULE=build/src/tovi_ext.so /usr/bin/time -f "%M KB" \\
        /usr/bin/python3 python/bench/shepard.py [n] [n_jobs] [max_pairs] [bins]

n items of 10 normal coordinates against their first two (default 20 000
items, one thread, max_pairs 0: stress and Pearson only, no histogram).
Prints the call's time and the process's peak resident memory before and
after the call (run each setting in a process of its own).
"""
import resource
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import tovi  # noqa: E402


def main(n=20000, n_jobs=1, max_pairs=0, bins=0):
    data = np.random.default_rng(0).normal(size=(n, 10))
    embedding = data[:, :2].copy()
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    start = time.perf_counter()
    s = tovi.shepard(data, embedding, n_jobs=n_jobs, max_pairs=max_pairs, bins=bins)
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"n={n} n_jobs={n_jobs} max_pairs={max_pairs} bins={bins}: {seconds:.2f} s, "
          f"peak RSS {before / 1024:.0f} MB before the call, {after / 1024:.0f} MB after; {s!r}")


if __name__ == "__main__":
    main(*(int(a) for a in sys.argv[1:5]))
