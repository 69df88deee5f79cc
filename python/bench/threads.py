"""Benchmark: what the Python layer costs, and what threads gain.

    TOVI_MODULE=build/src/tovi.so /usr/bin/python3 python/bench/threads.py [n] [threads]

Reports the best of several repeats: rank_error against a bare ctypes call
on a small input (the wrapper's own cost per call), scoring eight
embeddings one after another against the same eight in a thread pool, and
one call with n_jobs=1 against n_jobs=threads (its items split into ranges).
"""
import ctypes
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import tovi  # noqa: E402
from tovi import _module  # noqa: E402


def best(fn, repeats=5):
    times = []
    for _ in range(repeats):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return min(times)


def bare_call(x, y, frac):
    n = x.shape[0]
    score = np.zeros((n, len(frac)), order="F")
    i = ctypes.c_int
    r = ctypes.byref
    _module.qtovi(x, y, r(i(n)), r(i(x.shape[1])), r(i(y.shape[1])), frac, r(i(len(frac))),
                  r(i(1)), r(i(1)), r(i(1)), score)
    return score


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1500
    workers = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    rng = np.random.default_rng(1)

    small = np.asfortranarray(rng.normal(size=(50, 5)))
    small_y = np.asfortranarray(small[:, :2])
    frac = np.array([tovi.fraction_for_count(10, 50)])
    calls = 2000
    wrapped = best(lambda: [tovi.rank_error(small, small_y, k=10) for _ in range(calls)]) / calls
    bare = best(lambda: [bare_call(small, small_y, frac) for _ in range(calls)]) / calls
    print(f"n=50, 5-D vs 2-D, k=10: rank_error {wrapped * 1e6:.1f} us, bare ctypes call "
          f"{bare * 1e6:.1f} us, wrapper cost {(wrapped - bare) * 1e6:.1f} us per call")

    x = rng.normal(size=(n, 20))
    embeddings = [x[:, :2] + s * rng.normal(size=(n, 2)) for s in np.linspace(0, 2, 8)]
    score = lambda e: tovi.rank_error(x, e, k=[10, 50])  # noqa: E731
    serial = best(lambda: [score(e) for e in embeddings], repeats=3)
    with ThreadPoolExecutor(max_workers=workers) as pool:
        threaded = best(lambda: list(pool.map(score, embeddings)), repeats=3)
    print(f"n={n}, 20-D vs 8 embeddings in 2-D, k=10,50: serial {serial:.3f} s, "
          f"{workers} threads {threaded:.3f} s, speed-up {serial / threaded:.2f}x")

    one_call = lambda jobs: tovi.rank_error(x, embeddings[3], k=[10, 50], n_jobs=jobs)  # noqa: E731
    single = best(lambda: one_call(1), repeats=3)
    split = best(lambda: one_call(workers), repeats=3)
    print(f"n={n}, one call, k=10,50: n_jobs=1 {single:.3f} s, n_jobs={workers} {split:.3f} s, "
          f"speed-up {single / split:.2f}x")


if __name__ == "__main__":
    main()
