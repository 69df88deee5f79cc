"""rank_error split over threads (n_jobs): the bits of one qtovi call."""
import threading

import numpy as np
import pandas as pd
import pytest

import tovi
from tovi import _module
from conftest import assert_same_bits, case_manifest, direct_qtovi, load_case, tie_heavy

JOBS = [2, 3, 7, "one per item", "more than items", -1, None]


def _jobs(value, n):
    return {"one per item": n, "more than items": n + 5}.get(value, value)


def _tie_cases():
    cases = {}
    for missing in (False, True):
        for metric, code in (("euclidean", 1), ("correlation", 2), ("inner", 3)):
            if missing and metric == "inner":
                continue  # refused: with missing values the module compares by correlation
            x, y = tie_heavy(7 + code, missing=missing)
            fracs = [0.05, 0.3, 0.6]
            expected = direct_qtovi(np.nan_to_num(x, nan=-1e20), np.nan_to_num(y, nan=-1e20), fracs,
                                    code, 3, 0 if missing else 1)
            name = f"ties {metric}{' missing' if missing else ''}"
            cases[name] = (x, y, dict(fractions=fracs, metric=metric, neighbours="both"), expected)
    return cases


CASES = {f"case {c['name']}": (lambda c=c: load_case(c)) for c in case_manifest()}
CASES.update({name: (lambda v=v: v) for name, v in _tie_cases().items()})


@pytest.mark.parametrize("jobs", JOBS, ids=str)
@pytest.mark.parametrize("case", CASES)
def test_any_number_of_threads_gives_the_bits_of_one_call(case, jobs):
    x, y, options, expected = CASES[case]()
    assert_same_bits(tovi.rank_error(x, y, n_jobs=_jobs(jobs, len(x)), **options), expected)


class RangeSpy:
    """Stands in for the range module's routine and records each call."""

    def __init__(self, fail_on=None):
        self.path, self.real = _module.range_routine()
        self.calls = []
        self.fail_on = fail_on
        self.lock = threading.Lock()

    def __call__(self, *args):
        first, last = args[10]._obj.value, args[11]._obj.value
        with self.lock:
            self.calls.append((first, last, threading.current_thread().name, args[12].ctypes.data))
        if first == self.fail_on:
            raise RuntimeError("piece failed")
        self.real(*args)


@pytest.fixture
def range_spy(monkeypatch):
    def install(**kw):
        s = RangeSpy(**kw)
        monkeypatch.setattr(_module, "range_routine", lambda explicit=None: (s.path, s))
        return s
    return install


@pytest.mark.parametrize("n,jobs", [(10, 3), (40, 7), (5, 5), (5, 9)])
def test_items_split_into_contiguous_ranges_one_per_thread(rng, spy, range_spy, monkeypatch, n, jobs):
    monkeypatch.setattr(tovi.api, "available_cores", lambda: 64)  # threads are capped at the cores
    x = rng.normal(size=(n, 3))
    ranges = range_spy()
    got = tovi.rank_error(x, x[:, :1], k=2, n_jobs=jobs)
    pieces = min(jobs, n)
    # tovi::range_start's rule: piece p starts at n * p // pieces.
    assert sorted(c[:2] for c in ranges.calls) == [(n * p // pieces, n * (p + 1) // pieces)
                                                   for p in range(pieces)]
    assert len({c[2] for c in ranges.calls}) == pieces  # each on its own thread
    assert len({c[3] for c in ranges.calls}) == 1  # into one shared result
    assert not spy.calls
    assert_same_bits(got, direct_qtovi(x, x[:, :1], [tovi.fraction_for_count(2, n)], 1, 1, 1))


def test_one_job_is_one_qtovi_call(rng, spy, range_spy):
    x = rng.normal(size=(20, 3))
    ranges = range_spy()
    tovi.rank_error(x, x[:, :2], k=3, n_jobs=1)
    assert spy.last["nitem"] == 20 and not ranges.calls


def test_threads_that_cannot_start_leave_their_ranges_to_the_caller(rng, monkeypatch, range_spy):
    x = rng.normal(size=(60, 5))
    expected = tovi.rank_error(x, x[:, :2], k=[4, 20])
    real_start = threading.Thread.start
    started = []

    def start_two_then_fail(self):
        if self.name.startswith("tovi-range") and len(started) >= 2:
            raise RuntimeError("can't start new thread")
        started.append(self.name)
        real_start(self)

    monkeypatch.setattr(threading.Thread, "start", start_two_then_fail)
    ranges = range_spy()
    assert_same_bits(tovi.rank_error(x, x[:, :2], k=[4, 20], n_jobs=6), expected)
    assert len(ranges.calls) == 6 and len({c[2] for c in ranges.calls}) == 3


def test_a_failing_range_is_raised_in_the_caller(rng, range_spy):
    x = rng.normal(size=(30, 3))
    range_spy(fail_on=10)
    with pytest.raises(RuntimeError, match="piece failed"):
        tovi.rank_error(x, x[:, :2], k=3, n_jobs=3)


def test_dataframe_result_is_labelled_alike(rng):
    x = rng.normal(size=(25, 4))
    frame = pd.DataFrame(x, index=[f"i{j}" for j in range(25)])
    serial = tovi.rank_error(frame, x[:, :2], k=[3, 9])
    threaded = tovi.rank_error(frame, x[:, :2], k=[3, 9], n_jobs=4)
    assert list(threaded.index) == list(serial.index) and list(threaded.columns) == list(serial.columns)
    assert_same_bits(threaded.to_numpy(), serial.to_numpy())


def test_all_cores_is_the_cores_this_process_may_use(monkeypatch, rng, range_spy):
    monkeypatch.setattr(tovi.api, "available_cores", lambda: 3)
    x = rng.normal(size=(12, 2))
    for value, calls in ((-1, 3), (-2, 2), (50, 3), (None, 0)):  # None: one qtovi call
        ranges = range_spy()
        tovi.rank_error(x, x, k=2, n_jobs=value)
        assert len(ranges.calls) == calls, value
