"""Calls through the extension module's tovi_score: threads, item lists,
statuses as exceptions, Ctrl-C and progress.

The call runs on a thread of its own while the calling thread waits in short
steps: Python delivers KeyboardInterrupt only to the main thread between
bytecodes, so a thread that sat in the C routine would not see Ctrl-C until
the end. On an interrupt the cancel flag is set, the routine's threads stop
within one pass of the items, and KeyboardInterrupt is raised again here.
"""
import _thread
import ctypes
import sys
import time

import numpy as np

from . import _module

_NO_ITEM = ctypes.c_int(0)  # where an empty item list points
_TICK = 0.1  # seconds between looks at the interrupt and the done counter


def _tqdm():
    try:
        from tqdm import tqdm
    except ImportError:
        return None
    return tqdm


class _PlainProgress:
    """One line on standard error, rewritten in place: items done, rate, time left."""

    def __init__(self, total):
        self.total, self.start, self.shown = total, time.monotonic(), -1

    def update_to(self, done):
        if done == self.shown:
            return
        self.shown = done
        elapsed = time.monotonic() - self.start
        rate = done / elapsed if elapsed > 0 else 0.0
        left = f", {(self.total - done) / rate:.0f} s left" if rate > 0 else ""
        sys.stderr.write(f"\rtovi: {done}/{self.total} items, {rate:.1f} items/s{left}   ")
        sys.stderr.flush()

    def close(self):
        sys.stderr.write("\n")
        sys.stderr.flush()


class _TqdmProgress:
    def __init__(self, tqdm, total):
        self.bar, self.shown = tqdm(total=total, unit="item", desc="tovi"), 0

    def update_to(self, done):
        if done > self.shown:
            self.bar.update(done - self.shown)
            self.shown = done

    def close(self):
        self.bar.close()


def _progress_display(total):
    tqdm = _tqdm()
    return _TqdmProgress(tqdm, total) if tqdm is not None else _PlainProgress(total)


# The call's thread is started with _thread, not threading.Thread: Thread.start
# waits for the new thread to report that it runs, and waits for ever when
# the new thread fails before that (a MemoryError in its start-up, under a
# memory limit just above the process's size).
_start_thread = _thread.start_new_thread
_START_TIMEOUT = 2.0  # seconds for the thread to begin; it takes microseconds


def _no_thread(reason):
    return MemoryError(f"tovi: the thread of the call could not start ({reason}): the process has too "
                       "little memory or too many threads; free some, or raise its limits")


def run_watched(request, nrow, invoke, held, progress=False):
    """Runs ``invoke()`` (a call of a module entry with ``request``, which
    returns its status) on a thread of its own, with the request's cancel
    flag and done counter set here, and returns the status.

    Ctrl-C sets the flag, waits for the entry to stop (within one pass of
    its items) and raises KeyboardInterrupt. ``held`` is everything the
    request points to: kept referenced until the entry returns, even when
    the caller has left by an exception. With ``progress``, ``nrow`` rows
    are counted on a display. A thread that cannot start is a MemoryError
    here, raised at once (or after _START_TIMEOUT seconds when the thread
    dies before it begins).
    """
    cancel, done = ctypes.c_int(0), ctypes.c_longlong(0)
    request.cancel = ctypes.addressof(cancel)
    request.done = ctypes.addressof(done)
    outcome, failure, abandoned = [], [], []
    began, finished = _thread.allocate_lock(), _thread.allocate_lock()
    began.acquire()
    finished.acquire()
    kept = (held, request, cancel, done)

    def run():
        try:
            began.release()
            if not abandoned:
                outcome.append(invoke())
        except BaseException as err:  # raised again in the calling thread
            failure.append(err)
        finally:
            finished.release()  # allocates nothing, so it is reached under any shortage
        return kept

    try:
        _start_thread(run, ())
    except (RuntimeError, MemoryError) as err:  # "can't start new thread"
        raise _no_thread(err) from err
    began_in_time = False
    try:
        began_in_time = began.acquire(timeout=_START_TIMEOUT)
    finally:
        if not began_in_time:  # it died, or Ctrl-C came first: should it begin after all, it stops at once
            abandoned.append(True)
            cancel.value = 1
    if not began_in_time:
        raise _no_thread("it did not begin")
    display = _progress_display(nrow) if progress else None
    try:
        while not finished.acquire(timeout=_TICK):
            if display is not None:
                display.update_to(done.value)
    except BaseException:
        # Ctrl-C (or any other exception) while the entry runs: it stops
        # within one pass of the items; wait for that, then raise.
        cancel.value = 1
        while True:
            try:
                finished.acquire()
                break
            except KeyboardInterrupt:
                pass
        raise
    finally:
        if display is not None:
            display.update_to(done.value)
            display.close()
    if failure:
        raise failure[0]
    if not outcome:
        raise MemoryError("tovi: the thread of the call ended without a result (too little memory)")
    if outcome[0] == _module.CANCELLED:  # only run_watched sets the flag, on an interrupt
        raise KeyboardInterrupt
    return outcome[0]


def request(n, sides, complete, listed, threads):
    """The module's tovi_request: n items, sides ((values, (layout, dim,
    metric)) of the reference, of the embedding), complete, listed (an intc
    array of positions, or None for every item) and threads. The arrays
    must stay referenced while the request is used."""
    q = _module.Request()
    q.nitem = n
    for side, (values, (layout, dim, metric)) in zip(("x", "y"), sides):
        r = getattr(q, side)
        r.values, r.layout, r.dim, r.metric = values.ctypes.data, layout, dim, metric
    q.complete = complete
    # An empty list is still a list (which the module's check refuses), not "every item".
    q.items = None if listed is None else listed.ctypes.data if len(listed) else ctypes.addressof(_NO_ITEM)
    q.nlisted = n if listed is None else len(listed)
    q.threads = threads
    return q


def score(call, items=None, threads=1, progress=False, module=None):
    """The rows of ``call`` (an api._Prepared) for ``items`` (positions, or None for all).

    Returns the result (rows x sizes, column-major). Raises MemoryError when
    the module could not get working memory, KeyboardInterrupt on Ctrl-C,
    ValueError for a request the module refuses (a bug of this package: every
    argument is checked before).
    """
    _, lib = _module.ext_module(module)
    listed = None if items is None else np.ascontiguousarray(items, dtype=np.intc)
    nrow = call.n if listed is None else len(listed)
    result = np.zeros((nrow, len(call.frac)), dtype=np.float64, order="F")
    q = request(call.n, ((call.x, call.layout[0]), (call.y, call.layout[1])), call.complete.value, listed,
                max(1, min(int(threads), max(nrow, 1))))
    status = run_watched(
        q, nrow, lambda: lib.tovi_score(ctypes.byref(q), call.frac, len(call.frac), call.nbhd.value, result),
        (call, listed, result), progress)
    if status == _module.NO_MEMORY:
        raise MemoryError(f"tovi: {lib.tovi_status_text(status).decode()} for {call.n} items")
    if status != _module.OK:
        raise ValueError(f"tovi: {lib.tovi_status_text(status).decode()}")
    return result
