"""The fixed cost of a Python call at 10^6 items: rank_error of one item (so
that the call is nearly all set-up: the checks and layout of the inputs,
their panels, one item's rows) on row-major (C-order) 50-D and 2-D arrays,
three calls in one process, each printed, and the fastest.

    TOVI_MODULE=build/src/tovi.so python3 bench/python_setup.py python
"""
import sys
import time

import numpy as np

sys.path.insert(0, sys.argv[1] if len(sys.argv) > 1 else "python")
import tovi  # noqa: E402

rng = np.random.default_rng(1)
x = rng.normal(size=(1000000, 50))
y = x[:, :2] + 0.3 * rng.normal(size=(1000000, 2))
best = None
for call in range(3):
    start = time.perf_counter()
    tovi.rank_error(x, y, k=10, items=[0])
    seconds = time.perf_counter() - start
    print(f"call {call + 1}: {seconds:.3f} s")
    best = seconds if best is None or seconds < best else best
print(f"rank_error of one item at 10^6 x 50 (C-order arrays), fastest of 3: {best:.3f} s")
