"""rank_error split over threads (n_jobs): the bits of one qtovi call."""
import threading
import time

import numpy as np
import pandas as pd
import pytest

import tovi
from tovi import _ext, _module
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


# One tovi_score call whatever n_jobs is: its own threads share one copy of
# the inputs and one result.
@pytest.mark.parametrize("n,jobs,threads", [(10, 3, 3), (40, 7, 7), (5, 5, 5), (5, 9, 5), (20, 1, 1)])
def test_one_call_on_the_threads_asked_for_at_most_one_per_item(rng, spy, monkeypatch, n, jobs, threads):
    monkeypatch.setattr(tovi.api, "available_cores", lambda: 16)
    x = rng.normal(size=(n, 3))
    got = tovi.rank_error(x, x[:, :1], k=2, n_jobs=jobs)
    assert spy.last["threads"] == threads and spy.last["items"] is None
    assert_same_bits(got, direct_qtovi(x, x[:, :1], [tovi.fraction_for_count(2, n)], 1, 1, 1))


def test_threads_are_capped_at_the_usable_cores(rng, spy, monkeypatch):
    monkeypatch.setattr(tovi.api, "available_cores", lambda: 2)
    x = rng.normal(size=(30, 3))
    tovi.rank_error(x, x[:, :2], k=3, n_jobs=2000)
    assert spy.last["threads"] == 2


def _refuse_thread(function, args):
    raise RuntimeError("can't start new thread")


def _thread_dies_at_once(function, args):
    return 1  # started, but dead before it runs the function (a MemoryError in its start-up)


# No thread for the call: a MemoryError in the caller at once, not a wait,
# for the score and for the quality measures. (Once, the call ran on the
# calling thread instead; under a memory limit it rarely had the memory.)
@pytest.mark.parametrize("start,message", [
    (_refuse_thread, r"could not start \(can't start new thread\)"),
    (_thread_dies_at_once, r"could not start \(it did not begin\)"),
])
def test_a_thread_that_cannot_start_is_a_memory_error_at_once(rng, monkeypatch, start, message):
    x = rng.normal(size=(60, 5))
    monkeypatch.setattr(_ext, "_start_thread", start)
    monkeypatch.setattr(_ext, "_START_TIMEOUT", 0.2)
    for call in (lambda: tovi.rank_error(x, x[:, :2], k=[4, 20], n_jobs=6),
                 lambda: tovi.quality(x, x[:, :2], k=[4])):
        begin = time.monotonic()
        with pytest.raises(MemoryError, match=message):
            call()
        assert time.monotonic() - begin < 1.5


def test_a_failure_on_the_calling_thread_is_raised_in_the_caller(rng, monkeypatch):
    x = rng.normal(size=(30, 3))
    path, lib = _module.ext_module()

    class Failing:
        def tovi_score(self, *args):
            raise RuntimeError("call failed")

        def __getattr__(self, name):
            return getattr(lib, name)

    monkeypatch.setattr(_module, "ext_module", lambda explicit=None: (path, Failing()))
    with pytest.raises(RuntimeError, match="call failed"):
        tovi.rank_error(x, x[:, :2], k=3, n_jobs=3)


def test_dataframe_result_is_labelled_alike(rng):
    x = rng.normal(size=(25, 4))
    frame = pd.DataFrame(x, index=[f"i{j}" for j in range(25)])
    serial = tovi.rank_error(frame, frame.iloc[:, :2], k=[3, 9])
    threaded = tovi.rank_error(frame, frame.iloc[:, :2], k=[3, 9], n_jobs=4)
    assert list(threaded.index) == list(serial.index) and list(threaded.columns) == list(serial.columns)
    assert_same_bits(threaded.to_numpy(), serial.to_numpy())


def test_all_cores_is_the_cores_this_process_may_use(monkeypatch, rng, spy):
    monkeypatch.setattr(tovi.api, "available_cores", lambda: 3)
    x = rng.normal(size=(12, 2))
    for value, threads in ((-1, 3), (-2, 2), (50, 3), (None, 1)):  # None: one thread
        spy.calls.clear()
        tovi.rank_error(x, x, k=2, n_jobs=value)
        assert spy.last["threads"] == threads, value
