"""Several embeddings against one reference from Python at large n: three
2-D embeddings (the reference's first two coordinates with noise) of a 50-D
reference, rank_error of the first M items, as one call with a dict
("one") or one call each ("each"); the time and the process's peak memory.
Run the two in processes of their own, alternating:

    TOVI_MODULE=build/src/tovi.so TOVI_EXT_MODULE=build/src/tovi_ext.so \\
        /usr/bin/python3 bench/python_embeddings.py 1000000 one|each THREADS M
"""
import resource
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "python"))
import tovi  # noqa: E402

n, mode, threads, m = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
rng = np.random.default_rng(0)
x = np.asfortranarray(rng.normal(size=(n, 50)))
embeddings = {f"e{i}": np.asfortranarray(x[:, :2] + rng.normal(scale=0.1 * (i + 1), size=(n, 2))) for i in range(3)}
items = np.arange(m)
start = time.perf_counter()
if mode == "one":
    tovi.rank_error(x, embeddings, k=10, items=items, n_jobs=threads)
else:
    for y in embeddings.values():
        tovi.rank_error(x, y, k=10, items=items, n_jobs=threads)
seconds = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024
print(f"{mode} n={n} threads={threads} items={m}: {seconds:.2f} s, peak {peak} MB")
