"""Shared fixtures: a direct call of the module, free of the package's own
conversions, to compare rank_error with, and a spy on the package's call."""
import csv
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
METRIC_NAMES = {1: "euclidean", 2: "correlation", 3: "inner"}
NBHD_NAMES = {1: "near", 2: "far", 3: "both"}


def case_manifest():
    """The rows of tests/cases/cases.csv: name, metric, nbhd, fractions."""
    with open(CASES_DIR / "cases.csv", newline="") as f:
        return list(csv.DictReader(f))


def read_case_matrix(path):
    with open(path, newline="") as f:
        return np.array([[np.nan if v == "NA" else float(v) for v in row] for row in csv.reader(f)])


def load_case(case):
    """(x, y, rank_error keywords, expected scores) of one manifest row."""
    name = case["name"]
    x = read_case_matrix(CASES_DIR / f"{name}.x.csv")
    y = read_case_matrix(CASES_DIR / f"{name}.y.csv")
    fracs = [float(v) for v in case["fractions"].split()]
    options = dict(fractions=fracs, metric=METRIC_NAMES[int(case["metric"])],
                   neighbours=NBHD_NAMES[int(case["nbhd"])])
    expected = np.fromfile(CASES_DIR / f"{name}.expected.bin", dtype="<f8")
    return x, y, options, expected.reshape((len(x), len(fracs)), order="F")


def tie_heavy(seed, n=67, missing=False):
    """Inputs where the sort's order among equal entries decides the ranks:
    three levels per coordinate, duplicate items, optionally missing values."""
    g = np.random.default_rng(seed)
    x = g.integers(0, 3, size=(n, 4)).astype(np.float64)
    y = g.integers(0, 2, size=(n, 2)).astype(np.float64)
    for m in (x, y):
        m[g.integers(0, n, n // 2)] = m[g.integers(0, n, n // 2)]  # duplicate items
        if missing:
            m[g.random(m.shape) < 0.1] = np.nan
            m[:, 0][np.isnan(m[:, 0])] = 1.0  # one shared coordinate per pair
    return x, y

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


def assert_same_bits(actual, expected, hint=""):
    """Equal to the bit (so 0.0 and -0.0 differ), any NaN matching any NaN;
    hint ends the failure message."""
    a = np.ascontiguousarray(actual, dtype=np.float64)
    e = np.ascontiguousarray(expected, dtype=np.float64)
    assert a.shape == e.shape
    diff = (a.view(np.uint64) != e.view(np.uint64)) & ~(np.isnan(a) & np.isnan(e))
    if diff.any():
        first = tuple(np.argwhere(diff)[0])
        pytest.fail(f"{int(diff.sum())} cells differ; first at {first}: {a[first]!r} != {e[first]!r}{hint}")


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


class _SpiedExtModule:
    """The extension module with its tovi_score recorded as the Spy records qtovi."""

    def __init__(self, lib, spy):
        self._lib, self._spy = lib, spy

    def __getattr__(self, name):
        return getattr(self._lib, name)

    def tovi_score(self, request, frac, nfrac, nbhd, score):
        q = request._obj
        n = q.nitem

        def view(r):
            cells = (ctypes.c_double * (n * r.dim)).from_address(r.values)
            return np.ctypeslib.as_array(cells).reshape((n, r.dim), order="F")

        self._spy.calls.append(dict(
            x=view(q.x), y=view(q.y), frac=np.array(frac, copy=True), score=score, nitem=n,
            xdim=q.x.dim, ydim=q.y.dim, nfrac=nfrac, metric=q.x.metric, nbhd=nbhd, complete=q.complete,
            threads=q.threads,
            items=None if not q.items else np.ctypeslib.as_array(
                (ctypes.c_int * q.nlisted).from_address(q.items)).copy()))
        return self._lib.tovi_score(request, frac, nfrac, nbhd, score)


@pytest.fixture
def spy(monkeypatch):
    """Records every call of qtovi or tovi_score, whichever the package makes."""
    s = Spy(_module.qtovi)
    monkeypatch.setattr(_module, "qtovi", s)
    real = _module.ext_module

    def spied(explicit=None):
        path, lib = real(explicit)
        return path, _SpiedExtModule(lib, s)

    monkeypatch.setattr(_module, "ext_module", spied)
    return s


@pytest.fixture
def rng():
    return np.random.default_rng(20261220)


@pytest.fixture(scope="module")
def browser():
    """Headless Chromium for a module's page tests, closed after them; a
    skip that says what is missing where there is no browser."""
    import headless_chromium

    reason = headless_chromium.missing()
    if reason:
        pytest.skip(f"browser tests skipped: {reason}")
    chromium = headless_chromium.Browser()
    yield chromium
    chromium.close()
