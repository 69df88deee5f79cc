"""Shared fixtures: a direct call of the module, free of the package's own
conversions, to compare rank_error with, and a spy on the package's call."""
import ctypes
import os
import sys
from pathlib import Path

import matplotlib
import numpy as np
import pytest

matplotlib.use("Agg")  # before anything imports pyplot

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import tovi  # noqa: E402
from tovi import _module  # noqa: E402

CASES_DIR = Path(__file__).resolve().parents[2] / "tests" / "cases"

_P = ctypes.POINTER(ctypes.c_double)
_raw = ctypes.CDLL(str(_module.path)).qtovi
_raw.argtypes = [_P, _P] + [ctypes.POINTER(ctypes.c_int)] * 3 + [_P] + \
    [ctypes.POINTER(ctypes.c_int)] * 4 + [_P]
_raw.restype = None


def direct_qtovi(x, y, fracs, metric, nbhd, complete):
    """Calls qtovi as a C host would: fresh column-major buffers, raw pointers."""
    x = np.array(x, dtype=np.float64)
    y = np.array(y, dtype=np.float64)
    n = x.shape[0]
    xbuf = np.ascontiguousarray(x.ravel(order="F"))
    ybuf = np.ascontiguousarray(y.ravel(order="F"))
    frac = np.array(fracs, dtype=np.float64)
    score = np.zeros(n * len(frac))
    ints = [ctypes.c_int(v) for v in (n, x.shape[1], y.shape[1], len(frac), metric, nbhd, complete)]
    ref = [ctypes.byref(i) for i in ints]
    _raw(xbuf.ctypes.data_as(_P), ybuf.ctypes.data_as(_P), ref[0], ref[1], ref[2],
         frac.ctypes.data_as(_P), ref[3], ref[4], ref[5], ref[6], score.ctypes.data_as(_P))
    return score.reshape((n, len(frac)), order="F")


def assert_same_bits(actual, expected):
    """Equal to the bit (so 0.0 and -0.0 differ), any NaN matching any NaN."""
    a = np.ascontiguousarray(actual, dtype=np.float64)
    e = np.ascontiguousarray(expected, dtype=np.float64)
    assert a.shape == e.shape
    diff = (a.view(np.uint64) != e.view(np.uint64)) & ~(np.isnan(a) & np.isnan(e))
    if diff.any():
        first = tuple(np.argwhere(diff)[0])
        pytest.fail(f"{int(diff.sum())} cells differ; first at {first}: {a[first]!r} != {e[first]!r}")


class Spy:
    """Records what rank_error hands the routine."""

    def __init__(self, real):
        self.real = real
        self.calls = []

    def __call__(self, *args):
        x, y, nitem, xdim, ydim, frac, nfrac, metric, nbhd, complete, score = args
        self.calls.append(dict(
            x=x, y=y, frac=frac.copy(), score=score,
            **{name: ref._obj.value for name, ref in
               dict(nitem=nitem, xdim=xdim, ydim=ydim, nfrac=nfrac, metric=metric,
                    nbhd=nbhd, complete=complete).items()}))
        return self.real(*args)

    @property
    def last(self):
        assert len(self.calls) == 1, f"expected one call of the routine, got {len(self.calls)}"
        return self.calls[0]


@pytest.fixture
def spy(monkeypatch):
    s = Spy(_module.qtovi)
    monkeypatch.setattr(_module, "qtovi", s)
    return s


@pytest.fixture
def rng():
    return np.random.default_rng(20261220)
