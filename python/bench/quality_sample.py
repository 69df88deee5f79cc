"""Benchmark: the quality curves from a sample of items, with standard
errors, at n items (50 normal coordinates against their first two plus
noise), against the whole call where that is affordable.

    TOVI_MODULE=build/src/tovi.so TOVI_EXT_MODULE=build/src/tovi_ext.so /usr/bin/time -v \\
        /usr/bin/python3 python/bench/quality_sample.py [n] [m] [n_jobs] [whole]

Defaults: n = 1 000 000, m = 10 000, 15 threads, no whole call (whole = 1
times the whole call too, one after the other in this process, twice,
alternating with the sampled one). Prints each call's time, the AUC and
T(10) with their standard errors, and the process's peak resident memory.
"""
import os
import resource
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import tovi  # noqa: E402


def main(n=1_000_000, m=10_000, n_jobs=15, whole=0):
    rng = np.random.default_rng(0)
    data = rng.normal(size=(n, 50))
    embedding = data[:, :2] + 0.5 * rng.normal(size=(n, 2))
    for _ in range(2 if whole else 1):
        if whole:
            start = time.perf_counter()
            full = tovi.quality(data, embedding, k=10, n_jobs=n_jobs)
            print(f"whole call: {time.perf_counter() - start:.1f} s, AUC {full.auc:.5f}, "
                  f"T(10) {full.curves.loc[10, 'trustworthiness']:.5f}", flush=True)
        start = time.perf_counter()
        q = tovi.quality(data, embedding, k=10, sample=m, seed=1, n_jobs=n_jobs)
        print(f"sample of {m} of {n}: {time.perf_counter() - start:.1f} s, AUC {q.auc:.5f} ± {q.auc_se:.5f}, "
              f"T(10) {q.curves.loc[10, 'trustworthiness']:.5f} ± {q.curves_se.loc[10, 'trustworthiness']:.5f} "
              f"(load average {os.getloadavg()[0]:.1f})", flush=True)
    print(f"peak resident memory {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 2**20:.2f} GiB")


if __name__ == "__main__":
    main(*(int(a) for a in sys.argv[1:]))
