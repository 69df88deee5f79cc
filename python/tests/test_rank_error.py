"""rank_error against a direct call of the module, to the bit."""
import math
import threading
import time
from concurrent.futures import ThreadPoolExecutor
import sys

import numpy as np
import pandas as pd
import pytest

import tovi
from tovi import _module
from conftest import assert_same_bits, direct_qtovi


def _data(rng, n=40, xdim=6, ydim=2):
    x = rng.normal(size=(n, xdim))
    return x, x[:, :ydim] + 0.3 * rng.normal(size=(n, ydim))


@pytest.mark.parametrize("metric,code", [("euclidean", 1), ("sqeuclidean", 1),
                                         ("correlation", 2), ("inner", 3)])
@pytest.mark.parametrize("neighbours,nbhd", [("near", 1), ("far", 2), ("both", 3)])
def test_switches_match_direct_call(rng, metric, code, neighbours, nbhd):
    x, y = _data(rng)
    got = tovi.rank_error(x, y, fractions=[0.1, 0.25, 0.5], metric=metric, neighbours=neighbours)
    assert got.dtype == np.float64 and got.shape == (40, 3)
    assert_same_bits(got, direct_qtovi(x, y, [0.1, 0.25, 0.5], code, nbhd, 1))


LAYOUTS = {
    "C order": lambda a: np.ascontiguousarray(a),
    "Fortran order": lambda a: np.asfortranarray(a),
    "strided view": lambda a: np.repeat(a, 2, axis=0)[::2, :],
    "transposed view": lambda a: np.ascontiguousarray(a.T).T,
    "float32": lambda a: a.astype(np.float32),
    "integers": lambda a: np.round(a * 4).astype(np.int32),
    "read-only": lambda a: _read_only(a),
    "nested lists": lambda a: a.tolist(),
    "DataFrame": lambda a: pd.DataFrame(a),
    "mixed-dtype DataFrame": lambda a: pd.DataFrame(a).astype({0: np.int64, 1: np.float32}),
}


def _read_only(a):
    a = np.asfortranarray(a.copy())
    a.flags.writeable = False
    return a


@pytest.mark.parametrize("layout", LAYOUTS)
def test_any_layout_and_dtype_gives_same_bits(rng, layout):
    x, y = _data(rng)
    x, y = np.round(x * 4), np.round(y * 4)  # integral, so int conversion keeps them
    xin, yin = LAYOUTS[layout](x), LAYOUTS[layout](y)
    expected = direct_qtovi(np.asarray(xin, dtype=np.float64), np.asarray(yin, dtype=np.float64),
                            [0.2, 0.6], 1, 3, 1)
    assert_same_bits(tovi.rank_error(xin, yin, fractions=[0.2, 0.6], neighbours="both"), expected)


def test_fortran_float64_input_is_passed_without_copy(rng, spy):
    x, y = (np.asfortranarray(a) for a in _data(rng))
    frame = pd.DataFrame(x)
    tovi.rank_error(frame, y, k=3)
    assert spy.last["x"].ctypes.data == frame.to_numpy().ctypes.data
    assert spy.last["y"].ctypes.data == y.ctypes.data


def test_row_major_input_is_copied_by_runs_of_rows_to_the_same_bits(rng, monkeypatch):
    from tovi import _sides

    x, y = _data(rng, n=103)
    expected = tovi.rank_error(np.asfortranarray(x), np.asfortranarray(y), k=5)
    # Runs of three rows of x and eight of y: the last run of each is short.
    monkeypatch.setattr(_sides, "_COPY_RUN_BYTES", 3 * 8 * x.shape[1])
    laid = _sides.column_major(x)
    assert laid.flags.f_contiguous and np.array_equal(laid, x)
    assert_same_bits(tovi.rank_error(np.ascontiguousarray(x), np.ascontiguousarray(y), k=5), expected)


def test_result_is_not_accumulated_across_calls(rng):
    # The routine adds into the result; every call must start from zeros.
    x, y = _data(rng)
    first = tovi.rank_error(x, y, k=5)
    assert_same_bits(tovi.rank_error(x, y, k=5), first)


# --- missing values ---------------------------------------------------------

def _with_missing(rng, a, rate=0.15):
    a = a.copy()
    a[rng.random(a.shape) < rate] = np.nan
    a[:, 0][np.isnan(a[:, 0])] = 1.0  # keep one shared coordinate per pair
    return a


@pytest.mark.parametrize("metric,code", [("euclidean", 1), ("correlation", 2)])
def test_nan_is_missing(rng, spy, metric, code):
    x, y = _data(rng, xdim=8, ydim=3)
    x = np.asfortranarray(_with_missing(rng, x))  # the layout that is otherwise not copied
    before = x.copy()
    got = tovi.rank_error(x, y, fractions=[0.1, 0.3], metric=metric)
    assert spy.last["complete"] == 0
    assert_same_bits(got, direct_qtovi(np.where(np.isnan(x), -1e20, x), y, [0.1, 0.3], code, 1, 0))
    assert_same_bits(x, before)  # the caller's NaN stay NaN
    frame = pd.DataFrame(x)
    assert_same_bits(tovi.rank_error(frame, y, fractions=[0.1, 0.3], metric=metric), got)
    assert_same_bits(frame.to_numpy(), before)


def test_missing_in_embedding_only_switches_whole_call(rng, spy):
    x, y = _data(rng)
    y[3, 1] = np.nan
    got = tovi.rank_error(x, y, k=4, metric="correlation")
    assert spy.last["complete"] == 0
    frac = tovi.fraction_for_count(4, 40)
    assert_same_bits(got, direct_qtovi(x, np.nan_to_num(y, nan=-1e20), [frac], 2, 1, 0))


def test_missing_code_is_recognised_without_copy(rng, spy):
    x, y = (np.asfortranarray(a) for a in _data(rng))
    x[5, 2] = -1e20
    got = tovi.rank_error(x, y, k=4)
    assert spy.last["complete"] == 0 and spy.last["x"].ctypes.data == x.ctypes.data
    assert_same_bits(got, direct_qtovi(x, y, [tovi.fraction_for_count(4, 40)], 1, 1, 0))


def test_complete_data_use_complete_flag(rng, spy):
    # With every coordinate present the complete-data measures differ from the
    # missing-value ones in rounding (and, for correlation, in precision).
    x, y = _data(rng)
    got = tovi.rank_error(x, y, k=6, metric="correlation")
    assert spy.last["complete"] == 1
    assert_same_bits(got, direct_qtovi(x, y, [tovi.fraction_for_count(6, 40)], 2, 1, 1))


def test_nullable_dataframe_na_is_missing(rng):
    x, y = _data(rng)
    x = _with_missing(rng, x)
    frame = pd.DataFrame(x).astype("Float64")  # NaN become pd.NA
    assert frame.isna().to_numpy().any()
    assert_same_bits(tovi.rank_error(frame, y, k=5), tovi.rank_error(x, y, k=5))


# --- DataFrame results ------------------------------------------------------

def test_dataframe_result_keeps_reference_index(rng):
    x, y = _data(rng, n=12)
    ref = pd.DataFrame(x, index=[f"item{i}" for i in range(12)])
    emb = pd.DataFrame(y)  # the default index numbers rows, it names nothing
    with pytest.warns(UserWarning, match="the reference has item labels and the embedding has none"):
        got = tovi.rank_error(ref, emb, k=[3, 7])
    assert list(got.index) == list(ref.index)
    assert list(got.columns) == ["k=3", "k=7"]
    assert_same_bits(got.to_numpy(), tovi.rank_error(x, y, k=[3, 7]))


def test_dataframe_embedding_alone_gives_its_index(rng):
    x, y = _data(rng, n=12)
    with pytest.warns(UserWarning, match="the embedding has item labels and the reference has none"):
        got = tovi.rank_error(x, pd.DataFrame(y, index=list("abcdefghijkl")), fractions=[0.5, 0.1 + 0.2])
    assert list(got.index) == list("abcdefghijkl")
    assert list(got.columns) == ["f=0.5", "f=0.30000000000000004"]


def test_array_inputs_give_array(rng):
    x, y = _data(rng, n=12)
    assert type(tovi.rank_error(x, y, k=2)) is np.ndarray


# --- sizes ------------------------------------------------------------------

@pytest.mark.parametrize("k,n,fraction", [
    (10, 100, 0.1),                              # k / n already selects k
    (29, 100, math.nextafter(0.29, math.inf)),   # 100 * 0.29 is 28.999999999999996
    (1, 2, 0.5),
    (3, 7, 3 / 7),
])
def test_fraction_for_count_table(k, n, fraction):
    assert tovi.fraction_for_count(k, n) == fraction


def test_fraction_for_count_selects_exactly_k():
    for n in range(2, 301):
        for k in range(1, n):
            f = tovi.fraction_for_count(k, n)
            assert int(n * f) == k, (k, n)
            # stepped no further than needed
            assert f == k / n or n * math.nextafter(f, -math.inf) < k, (k, n)


def test_counts_are_passed_as_converted_fractions(rng, spy):
    x, y = _data(rng, n=100, xdim=3)
    got = tovi.rank_error(x, y, k=[29, 10])
    assert list(spy.last["frac"]) == [tovi.fraction_for_count(29, 100), 0.1]
    assert_same_bits(got, direct_qtovi(x, y, spy.last["frac"], 1, 1, 1))


@pytest.mark.parametrize("k", [7, np.int64(7), [7], np.array([7], dtype=np.int32), (7,)])
def test_count_forms(rng, spy, k):
    x, y = _data(rng, n=20)
    assert tovi.rank_error(x, y, k=k).shape == (20, 1)
    assert list(spy.last["frac"]) == [tovi.fraction_for_count(7, 20)]


def test_default_is_ten_neighbours(rng, spy):
    x, y = _data(rng, n=11)
    got = tovi.rank_error(pd.DataFrame(x), y)
    assert list(got.columns) == [f"k={tovi.DEFAULT_K}"] and tovi.DEFAULT_K == 10
    assert list(spy.last["frac"]) == [tovi.fraction_for_count(10, 11)]


# --- threads ----------------------------------------------------------------

def test_threads_give_the_serial_results(rng):
    x = rng.normal(size=(150, 8))
    embeddings = [x[:, :2] + s * rng.normal(size=(150, 2)) for s in (0.0, 0.1, 0.5, 1.0, 2.0, 4.0)]
    serial = [tovi.rank_error(x, e, k=[5, 30], neighbours="both") for e in embeddings]
    with ThreadPoolExecutor(max_workers=4) as pool:
        for _ in range(3):
            threaded = list(pool.map(lambda e: tovi.rank_error(x, e, k=[5, 30], neighbours="both"),
                                     embeddings))
            for t, s in zip(threaded, serial):
                assert_same_bits(t, s)


def test_call_releases_the_gil(rng, monkeypatch):
    """While one thread is inside the routine another must be able to run.

    With a switch interval far longer than the test, a thread holding the GIL
    is never made to hand it over. `inside` is set only from just before the
    call to just after it, so if the GIL stayed held for that span the main
    thread, polling, could never see it set: it runs only where the worker
    lets go of the GIL (numpy's own loops, the end of the thread).
    """
    path, lib = _module.ext_module()
    state = {"inside": False}

    class Wrapped:  # the module, with its scoring entry marked while it runs
        def tovi_score(self, *args):
            state["inside"] = True
            status = lib.tovi_score(*args)
            state["inside"] = False
            return status

        def __getattr__(self, name):
            return getattr(lib, name)

    monkeypatch.setattr(_module, "ext_module", lambda explicit=None: (path, Wrapped()))
    x = rng.normal(size=(3000, 5))
    started = threading.Event()

    def work():
        started.set()
        tovi.rank_error(x, x[:, :2], k=5)

    def seen_while_inside():
        started.clear()
        worker = threading.Thread(target=work)
        worker.start()
        started.wait()
        seen = False
        while worker.is_alive() and not seen:
            seen = state["inside"]
            time.sleep(0)  # lets the worker take the GIL back after its call
        worker.join()
        return seen

    # A busy machine may leave the polling thread unscheduled for a whole
    # call; a call that held the GIL would be missed every time.
    old = sys.getswitchinterval()
    sys.setswitchinterval(60.0)
    try:
        seen_inside = any(seen_while_inside() for _ in range(5))
    finally:
        sys.setswitchinterval(old)
    assert seen_inside, "the main thread could not run while the routine was working"


# --- host contract: masked cells, labels -----------------------------------

def test_masked_cells_are_missing_whatever_lies_under_the_mask(rng):
    x, y = _data(rng, n=15)
    mask = np.zeros_like(x, dtype=bool)
    mask[[2, 7], [1, 0]] = True
    with_nan = np.where(mask, np.nan, x)
    for under in (x, np.where(mask, 1e6, x)):
        got = tovi.rank_error(np.ma.masked_array(under, mask=mask), y, k=[2, 5])
        assert_same_bits(got, tovi.rank_error(with_nan, y, k=[2, 5]))
    # The caller's data stay as they are.
    assert np.isfinite(x).all()
    # A mask of no cells changes nothing.
    assert_same_bits(tovi.rank_error(np.ma.masked_array(x), y, k=2), tovi.rank_error(x, y, k=2))


def test_dataframe_rows_are_matched_by_label(rng):
    x, y = _data(rng, n=12)
    names = [f"s{i}" for i in range(12)]
    ref = pd.DataFrame(x, index=names)
    order = rng.permutation(12)
    shuffled = pd.DataFrame(y[order], index=[names[i] for i in order])
    want = tovi.rank_error(ref, pd.DataFrame(y, index=names), k=[2, 4])
    with pytest.raises(ValueError, match="in another order"):
        tovi.rank_error(ref, shuffled, k=[2, 4])
    got = tovi.rank_error(ref, shuffled, k=[2, 4], align=True)
    assert list(got.index) == names
    assert_same_bits(got.to_numpy(), want.to_numpy())
    # Positions pair the rows where one side has no labels, with a warning.
    with pytest.warns(UserWarning, match="paired by position"):
        by_position = tovi.rank_error(ref, y[order], k=2)
    assert_same_bits(by_position.to_numpy(), tovi.rank_error(x, y[order], k=2))


def test_a_labelled_matrix_of_dissimilarities_is_aligned_by_rows_and_columns(rng):
    x = rng.normal(size=(10, 3))
    y = rng.normal(size=(10, 2))
    names = [f"s{i}" for i in range(10)]
    square = ((y[:, None, :] - y[None, :, :]) ** 2).sum(axis=2)
    order = rng.permutation(10)
    ref = pd.DataFrame(x, index=names)
    want = tovi.rank_error(ref, pd.DataFrame(square, index=names), k=3, embedding_metric="precomputed")
    shuffled = pd.DataFrame(square[np.ix_(order, order)], index=[names[i] for i in order])
    with pytest.raises(ValueError, match="in another order"):
        tovi.rank_error(ref, shuffled, k=3, embedding_metric="precomputed")
    got = tovi.rank_error(ref, shuffled, k=3, embedding_metric="precomputed", align=True)
    assert_same_bits(got.to_numpy(), want.to_numpy())
