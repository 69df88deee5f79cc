"""rank_error through the extension module: chosen items, failures as
exceptions, Ctrl-C and progress."""
import _thread
import os
import subprocess
import sys
import threading
import time
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import tovi
from tovi import _ext
from conftest import assert_same_bits, tie_heavy


@pytest.fixture
def tied():
    x, y = tie_heavy(5, missing=True)
    return x, y


# Lists of positions in any order, one item to all of them, on any threads:
# each row is the full result's row of that item, to the bit (tied data, so
# the sort's order of equal entries matters).
@pytest.mark.parametrize("pick,jobs", [
    (lambda n: [n - 1], 1),
    (lambda n: list(range(n))[::-1], 3),
    (lambda n: [4, 0, n - 1, 2], 2),
    (lambda n: np.arange(0, n, 3, dtype=np.int32), 4),
])
def test_listed_positions_get_the_rows_of_the_full_result(tied, pick, jobs):
    x, y = tied
    options = dict(fractions=[0.1, 0.4], metric="euclidean", neighbours="both")
    full = tovi.rank_error(x, y, **options)
    items = pick(len(x))
    got = tovi.rank_error(x, y, items=items, n_jobs=jobs, **options)
    assert got.shape == (len(items), 2)
    assert_same_bits(got, full[np.asarray(items, dtype=np.int64)])


def test_listed_labels_get_their_rows_labelled(tied):
    x, y = tied
    names = [f"item{j}" for j in range(len(x))]
    frame, embedding = pd.DataFrame(x, index=names), pd.DataFrame(y, index=names)
    full = tovi.rank_error(frame, embedding, k=[3, 6])
    got = tovi.rank_error(frame, embedding, k=[3, 6], items=["item7", "item0", "item3"])
    assert list(got.index) == ["item7", "item0", "item3"]
    assert list(got.columns) == list(full.columns)
    assert_same_bits(got.to_numpy(), full.loc[["item7", "item0", "item3"]].to_numpy())


# A boolean mask selects the items where it is True, as frame[mask] does:
# numpy, a list of booleans, pandas Series (nullable too), a Series matched
# to the frame's labels by its index, in the score and the quality measures.
@pytest.mark.parametrize("make", [
    lambda m, names: m,
    lambda m, names: list(m),
    lambda m, names: pd.Series(m),
    lambda m, names: pd.Series(m, dtype="boolean"),
    lambda m, names: pd.Series(m, index=names).iloc[::-1],
])
def test_a_boolean_mask_selects_its_items(tied, make):
    x, y = tied
    names = [f"item{j}" for j in range(len(x))]
    frame, embedding = pd.DataFrame(x, index=names), pd.DataFrame(y, index=names)
    mask = np.arange(len(x)) % 3 == 1
    full = tovi.rank_error(frame, embedding, k=[3, 6])
    got = tovi.rank_error(frame, embedding, k=[3, 6], items=make(mask, names))
    assert list(got.index) == [n for n, keep in zip(names, mask) if keep]
    assert_same_bits(got.to_numpy(), full.to_numpy()[mask])
    with pytest.warns(tovi.TiedNeighboursWarning):
        q = tovi.quality(frame, embedding, k=[3], items=make(mask, names))
    assert_same_bits(q.per_item["rank_error"].to_numpy()[:, 0], full.to_numpy()[mask, 0])


@pytest.mark.parametrize("items,frame,error,message", [
    ([2, 5, 2], False, ValueError, "item 2 is listed more than once"),
    # an empty list is refused, as by every host (most likely a selection that matched nothing)
    (np.array([], dtype=np.int64), False, ValueError, "items is empty"),
    ([0, 40], False, ValueError, "out of range"),
    ([-1], False, ValueError, "out of range"),
    ([1.0, 2.0], False, TypeError, "whole-number positions"),
    ([[1, 2]], False, ValueError, "1-D"),
    (["a1", "nowhere"], True, KeyError, "'nowhere' is not in the index"),
    (["a3", "a3"], True, ValueError, "'a3' is listed more than once"),
    (np.ones(39, dtype=bool), False, ValueError, "mask of 39 entries, but there are 40 items"),
    ([True] * 41, True, ValueError, "mask of 41 entries, but there are 40 items"),
    (pd.Series([True, None] * 20, dtype="boolean"), False, ValueError, "mask with missing values"),
    (pd.Series([True] * 40, index=[f"b{j}" for j in range(40)]), True, ValueError,
     "boolean Series whose index is not the items' labels: index it like"),
    (pd.Series([True] * 40, index=[f"a{j}" for j in range(40)]), False, ValueError,
     r"not the items' labels \(the data have none\)"),
])
def test_bad_item_lists_are_refused_before_the_call(spy, items, frame, error, message):
    x = np.arange(40.0 * 3).reshape(40, 3) % 7
    names = [f"a{j}" for j in range(40)]
    data, embedding = (pd.DataFrame(x, index=names), pd.DataFrame(x[:, :2], index=names)) if frame else (x, x[:, :2])
    with pytest.raises(error, match=message):
        tovi.rank_error(data, embedding, k=3, items=items)
    assert not spy.calls


# In a process of its own, whose address space is then limited to a little
# more than it holds: the module's copy of the inputs cannot be had.
def test_no_working_memory_is_a_memory_error():
    script = """
import resource, numpy as np, tovi
x = np.asfortranarray(np.random.default_rng(0).normal(size=(20000, 400)))  # 61 MiB, passed as it is
y = np.asfortranarray(x[:, :2])
with open('/proc/self/status') as f:
    size = next(int(l.split()[1]) for l in f if l.startswith('VmSize:')) * 1024
resource.setrlimit(resource.RLIMIT_AS, (size + (48 << 20), resource.RLIM_INFINITY))
try:
    tovi.rank_error(x, y, k=5, n_jobs=2)
except MemoryError as err:
    print('MemoryError:', err)
"""
    env = dict(os.environ, PYTHONPATH=str(Path(tovi.__file__).resolve().parent.parent))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120, env=env)
    assert "MemoryError: tovi: working memory could not be obtained" in done.stdout, done.stderr


# Limited to just the size it has: the call's thread dies in its start-up,
# which once left the caller waiting for ever.
def test_a_thread_without_memory_to_start_is_a_memory_error_not_a_wait():
    script = """
import resource, numpy as np, tovi
x = np.random.default_rng(0).normal(size=(200, 3))
tovi.rank_error(x, x[:, :2])
with open('/proc/self/status') as f:
    size = next(int(l.split()[1]) for l in f if l.startswith('VmSize:')) * 1024
resource.setrlimit(resource.RLIMIT_AS, (size, resource.RLIM_INFINITY))
try:
    tovi.rank_error(x, x[:, :2])
    print('no failure')
except MemoryError as err:
    print('MemoryError:', err)
"""
    env = dict(os.environ, PYTHONPATH=str(Path(tovi.__file__).resolve().parent.parent))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60, env=env)
    assert "MemoryError: " in done.stdout or "no failure" in done.stdout, done.stderr


def test_ctrl_c_raises_keyboard_interrupt_within_a_second_and_stops_the_call(rng):
    x = rng.normal(size=(20000, 20))  # seconds on two threads
    before = set(threading.enumerate())
    timer = threading.Timer(0.3, _thread.interrupt_main)
    threads_before = _thread._count()
    start = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        tovi.rank_error(x, x[:, :2], k=10, n_jobs=2)
    elapsed = time.monotonic() - start
    timer.join()
    assert elapsed < 0.3 + 1.3, f"stopped {elapsed - 0.3:.2f} s after the interrupt"
    assert not [t for t in threading.enumerate() if t not in before and t.is_alive()]
    deadline = time.monotonic() + 1  # the call's own thread ends just after it reports
    while _thread._count() > threads_before and time.monotonic() < deadline:
        time.sleep(0.01)
    assert _thread._count() == threads_before


@pytest.mark.parametrize("with_tqdm", [True, False])
def test_progress_counts_to_every_item_and_changes_nothing(rng, capsys, monkeypatch, with_tqdm):
    if with_tqdm:
        pytest.importorskip("tqdm")
    else:
        monkeypatch.setattr(_ext, "_tqdm", lambda: None)
    x = rng.normal(size=(300, 4))
    plain = tovi.rank_error(x, x[:, :1], k=5)
    watched = tovi.rank_error(x, x[:, :1], k=5, progress=True, items=np.arange(250))
    assert_same_bits(watched, plain[:250])
    err = capsys.readouterr().err
    assert "250/250" in err


def test_ctrl_c_stops_the_quality_measures_too(rng):
    x = rng.normal(size=(16000, 20))  # seconds on one thread
    timer = threading.Timer(0.3, _thread.interrupt_main)
    start = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        tovi.quality(x, x[:, :2], k=10)
    elapsed = time.monotonic() - start
    timer.join()
    assert elapsed < 0.3 + 1.3, f"stopped {elapsed - 0.3:.2f} s after the interrupt"
