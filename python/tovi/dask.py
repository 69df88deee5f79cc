"""rank_error over a Dask distributed cluster, with the bits of one call.

>>> from distributed import Client                          # doctest: +SKIP
>>> import tovi.dask                                        # doctest: +SKIP
>>> with Client("tcp://scheduler:8786") as client:          # doctest: +SKIP
...     scores = tovi.dask.rank_error(data, embedding, k=[10, 50], client=client)

The two matrices are sent to every worker once; each task scores one chunk
of the items with tovi_score (tovi_ext.so) and sends back their rows, which
are put together in order here. Every item's result
depends only on the two matrices, so the result is that of one ``qtovi``
call, to the bit, however the items are split. The workers need this
package and its modules installed, of the same version, as here.

Only this module imports Dask; ``import tovi`` does not.
"""
from __future__ import annotations

import asyncio
import concurrent.futures
import contextlib
import uuid
from typing import Any, Sequence

try:
    import distributed
except ImportError as err:  # pragma: no cover - depends on the machine
    raise ImportError(
        "tovi.dask needs Dask's distributed scheduler (Debian: python3-dask python3-distributed; "
        f"elsewhere the `distributed` package): {err}") from err

import numpy as np

from . import _many
from . import _module
from . import _ext
from . import _sides
from . import _contract
from .api import _check_request, _is_integer, _item_positions, _prepare, _Prepared, range_start

from .quality import _QualityCall, _add_sums, Quality

__all__ = ["rank_error", "quality"]


def _score_items(x, y, frac, layout, nbhd, complete, items, ext_module):
    """The task: the rows of ``items`` (positions), computed on a worker."""
    # The arrays as the worker holds them; only arrays in another order (or
    # unaligned matrices of dissimilarities) are copied.
    x, y = (_sides.as_laid_out(m, lay[0]) for m, lay in ((x, layout[0]), (y, layout[1])))
    call = _Prepared(x, y, list(frac), None, layout[0][2], nbhd, complete, None, layout)
    return _ext.score(call, items, 1, False, ext_module)


def _tasks(n_tasks, client):
    if n_tasks is None:
        # Four tasks per worker thread: a slow worker or a busy machine then
        # holds the call back by a quarter of a share, not a whole one.
        return max(1, 4 * sum(client.nthreads().values()))
    if not _is_integer(n_tasks):
        raise TypeError(f"n_tasks must be a whole number of tasks or None, got {n_tasks!r}")
    if n_tasks < 1:
        raise ValueError(f"n_tasks={n_tasks} is out of range: give 1 or more tasks, or None")
    return int(n_tasks)


# What a scheduler or worker that went away shows as: the futures are
# cancelled, a worker died under a task, or the connection broke.
_LOST = (asyncio.CancelledError, concurrent.futures.CancelledError, distributed.comm.CommClosedError,
         distributed.KilledWorker, OSError, asyncio.TimeoutError)


# What the calls use of a client: an object that has these (a wrapper of a
# Client, say) is taken as one.
_CLIENT_METHODS = ("scatter", "submit", "gather", "nthreads")


@contextlib.contextmanager
def _connected(client):
    """The client to use: the one given, one connected to an address (closed
    again afterwards), or the current one."""
    if isinstance(client, str):
        try:
            connected = distributed.Client(client, set_as_default=False)
        except _LOST as err:
            raise ConnectionError(f"cannot reach the Dask scheduler at {client}: {err!r}") from err
        try:
            yield connected
        finally:
            connected.close()
        return
    if client is None:
        try:
            client = distributed.default_client()
        except ValueError:
            raise ValueError("no Dask client: pass client= (a Client or a scheduler's address), "
                             "or create a distributed.Client first") from None
    elif not isinstance(client, distributed.Client) and not all(
            callable(getattr(client, name, None)) for name in _CLIENT_METHODS):
        raise TypeError(f"client must be a distributed.Client, a scheduler's address (a str such as "
                        f"'tcp://host:8786') or None for the current client, got {type(client).__name__}")
    if getattr(client, "status", "running") not in ("running", "connecting"):
        raise ConnectionError(f"the Dask client is {client.status}, not connected to a scheduler")
    yield client


def rank_error(reference: Any, embedding: Any, *, client: Any = None, n_tasks: int | None = None,
               k: int | Sequence[int] | None = None, fractions: float | Sequence[float] | None = None,
               metric: str = "euclidean", neighbours: str = "near", items: Sequence[Any] | None = None,
               ext_module: str | None = None, embedding_metric: str | None = None, align: bool = False) -> Any:
    """:func:`tovi.rank_error`, its items scored in tasks on a Dask cluster.

    Parameters
    ----------
    reference, embedding, k, fractions, metric, embedding_metric, neighbours, items, align
        As for :func:`tovi.rank_error`, checked the same way, here, before
        anything is sent.
    client : distributed.Client or str, optional
        The cluster to run on: a client, or the address of a scheduler
        ("tcp://host:8786"), connected to for this call and then closed; by
        default the current client (the last one created in this process).
    n_tasks : int, optional
        How many chunks of items to score, at most one per item; by default
        four per worker thread of the cluster at the time of the call.
    ext_module : str or path, optional
        Where tovi_ext.so is on the workers. By default each worker looks
        it up as this package does (TOVI_EXT_MODULE, else next to
        TOVI_MODULE, else the copy installed with the package).

    Returns
    -------
    numpy.ndarray or pandas.DataFrame
        What :func:`tovi.rank_error` returns, to the bit.

    Raises
    ------
    TypeError
        When ``client`` is none of a Client, an address and None, or for
        the arguments that :func:`tovi.rank_error` refuses so.
    ValueError
        For the arguments that :func:`tovi.rank_error` refuses so.
    ConnectionError
        When the scheduler cannot be reached, or the scheduler or a worker
        is lost during the call.

    Notes
    -----
    Each worker receives both matrices once. A running task holds the
    module's working copy of both and its own rows of the result.

    Examples
    --------
    >>> import numpy as np, tovi, tovi.dask
    >>> from distributed import Client
    >>> data = np.random.default_rng(0).normal(size=(200, 6))
    >>> with Client(processes=False, n_workers=1, threads_per_worker=2, dashboard_address=None) as client:
    ...     scores = tovi.dask.rank_error(data, data[:, :2], k=[5, 10], client=client)
    >>> bool((scores == tovi.rank_error(data, data[:, :2], k=[5, 10])).all())
    True
    """
    if _many.several(embedding):
        names, calls, positions = _many.prepared_scores(reference, embedding, k=k, fractions=fractions,
                                                        metric=metric, neighbours=neighbours, items=items,
                                                        embedding_metric=embedding_metric, align=align)
        run = lambda connected: _many.finish(  # noqa: E731
            embedding, names, _run_several(calls, connected, n_tasks, positions, ext_module))
    else:
        call = _prepare(reference, embedding, k, fractions, metric, neighbours, embedding_metric, align)
        run = lambda connected: _run(call, connected, n_tasks, items, ext_module)  # noqa: E731
    with _connected(client) as connected:
        try:
            return run(connected)
        except _LOST as err:
            raise ConnectionError(
                f"the Dask cluster was lost during the call (scheduler {connected.scheduler.address}): "
                f"{type(err).__name__}: {err}") from err


def _run(call, client, n_tasks, items, ext_module):
    positions = _item_positions(call, items)
    if positions is not None:
        _check_request(*call.sides, call.complete.value, [_contract.neighbours(f, call.n) for f in call.frac],
                       positions, nbhd=call.nbhd.value)
    listed = np.arange(call.n, dtype=np.int64) if positions is None else positions
    pieces = max(1, min(_tasks(n_tasks, client), len(listed)))
    module = None if ext_module is None else str(ext_module)

    x, y = client.scatter([call.x, call.y], broadcast=True, hash=False)
    tag = uuid.uuid4().hex[:12]
    chunks = [listed[range_start(len(listed), pieces, p):range_start(len(listed), pieces, p + 1)]
              for p in range(pieces)]
    futures = [client.submit(_score_items, x, y, call.frac, call.layout, call.nbhd.value,
                             call.complete.value, chunk, module, key=f"tovi-items-{tag}-{p}",
                             pure=False)
               for p, chunk in enumerate(chunks)]
    try:
        parts = client.gather(futures)
    finally:
        # The cluster forgets what no future holds: the workers drop the
        # matrices and results now, not when this frame is collected.
        for future in futures + [x, y]:
            future.release()

    score = np.zeros((len(listed), len(call.frac)), dtype=np.float64, order="F")
    row = 0
    for chunk, rows in zip(chunks, parts):
        if rows.shape != (len(chunk), score.shape[1]):
            raise RuntimeError(f"a worker returned {rows.shape} for {len(chunk)} items")
        score[row:row + len(chunk)] = rows
        row += len(chunk)
    return call.finish(score, positions)


def _score_items_several(x, ys, frac, layouts, nbhd, complete, items, ext_module):
    """The task for several embeddings: the rows of ``items`` of each, from
    one pass of the module over them."""
    x = _sides.as_laid_out(x, layouts[0][0][0])
    calls = []
    for y, layout in zip(ys, layouts[1:]):
        calls.append(_Prepared(x, _sides.as_laid_out(y, layout[1][0]), list(frac), None, layout[0][2], nbhd,
                               complete, None, layout))
    return _many.scores(calls, items, 1, False, ext_module)


def _run_several(calls, client, n_tasks, positions, ext_module):
    """The results of several embeddings' calls (one module pass per group
    that shares a missing-value mode, in tasks of chunks of items), in the
    calls' order."""
    first = calls[0]
    listed = np.arange(first.n, dtype=np.int64) if positions is None else positions
    pieces = max(1, min(_tasks(n_tasks, client), len(listed)))
    module = None if ext_module is None else str(ext_module)
    chunks = [listed[range_start(len(listed), pieces, p):range_start(len(listed), pieces, p + 1)]
              for p in range(pieces)]
    results = [None] * len(calls)
    for group in _many.groups(calls):
        members = [calls[at] for at in group]
        shared = client.scatter([members[0].x] + [c.y for c in members], broadcast=True, hash=False)
        layouts = [members[0].layout] + [c.layout for c in members]
        tag = uuid.uuid4().hex[:12]
        futures = [client.submit(_score_items_several, shared[0], shared[1:], members[0].frac, layouts,
                                 members[0].nbhd.value, members[0].complete.value, chunk, module,
                                 key=f"tovi-items-{tag}-{p}", pure=False)
                   for p, chunk in enumerate(chunks)]
        try:
            parts = client.gather(futures)
        finally:
            for future in futures + shared:
                future.release()
        for g, at in enumerate(group):
            score = np.zeros((len(listed), len(first.frac)), dtype=np.float64, order="F")
            row = 0
            for chunk, rows in zip(chunks, parts):
                if rows[g].shape != (len(chunk), score.shape[1]):
                    raise RuntimeError(f"a worker returned {rows[g].shape} for {len(chunk)} items")
                score[row:row + len(chunk)] = rows[g]
                row += len(chunk)
            results[at] = calls[at].finish(score, positions)
    return results


def _quality_range(x, y, layout, complete, sizes, max_k, first, last, ext_module, positions=None, codes=None,
                   labelled=None):
    """The task: the integer sums of items first .. last-1 (or of the items
    at ``positions``) and their rows; with class codes, their hit counts
    too."""
    call = _QualityCall.prepared(x, y, layout, complete, sizes, max_k, codes, labelled)
    return call.run(first, last, threads=1, module=ext_module, positions=positions)


def quality(reference: Any, embedding: Any, *, client: Any = None, n_tasks: int | None = None,
            k: int | Sequence[int] | None = None, metric: str = "euclidean", embedding_metric: str | None = None,
            max_k: int | None = None, ext_module: str | None = None, items: Sequence[Any] | None = None,
            align: bool = False, labels: Any = None) -> Quality:
    """:func:`tovi.quality`, its items computed in tasks on a Dask cluster.

    The items are split as :func:`rank_error` splits them; each task returns
    the exact integer sums of its items (added up here, in any order, to
    the sums of one call) and its items' rows of the per-item measures. The
    curves are then divided here, so the result is that of
    :func:`tovi.quality` to the bit.

    Parameters
    ----------
    reference, embedding, k, metric, embedding_metric, max_k, items, align, labels
        As for :func:`tovi.quality`, checked the same way, here, before
        anything is sent; with ``items``, those items' rows only, without
        curves and AUC; rows are paired by the same rule; with ``labels``,
        the neighbourhood hit's counts are exact integers too, added up
        here.
    client : distributed.Client or str, optional
        As :func:`rank_error` takes it: a client or a scheduler's address.
    n_tasks : int, optional
        How many chunks of items to compute, as for :func:`rank_error`.
    ext_module : str or path, optional
        Where tovi_ext.so is on the workers (by default each looks it up as
        this package does: TOVI_EXT_MODULE, else next to tovi.so).

    Returns
    -------
    Quality
        What :func:`tovi.quality` returns, to the bit.

    Raises
    ------
    TypeError, ValueError
        As :func:`rank_error` raises them.
    ConnectionError
        When the scheduler cannot be reached, or is lost during the call.

    Examples
    --------
    >>> import numpy as np, tovi, tovi.dask
    >>> from distributed import Client
    >>> data = np.random.default_rng(0).normal(size=(200, 6))
    >>> with Client(processes=False, n_workers=1, threads_per_worker=2, dashboard_address=None) as client:
    ...     q = tovi.dask.quality(data, data[:, :2], k=10, client=client)
    >>> q.auc == tovi.quality(data, data[:, :2], k=10).auc
    True
    """
    if _many.several(embedding):
        names, calls, positions = _many.prepared_quality(reference, embedding, k=k, metric=metric, max_k=max_k,
                                                         embedding_metric=embedding_metric, align=align,
                                                         items=items, labels=labels)
        with _connected(client) as connected:
            try:
                return _many.finish(embedding, names,
                                    _run_quality_several(calls, connected, n_tasks, ext_module, positions))
            except _LOST as err:
                raise ConnectionError(
                    f"the Dask cluster was lost during the call (scheduler {connected.scheduler.address}): "
                    f"{type(err).__name__}: {err}") from err
    call = _QualityCall(reference, embedding, k, metric, max_k, embedding_metric, align, labels)
    positions = _item_positions(call, items)
    if positions is not None:
        _check_request(*call.sides, call.complete, call.sizes, positions, _contract.FOR_QUALITY, max_k=call.max_k)
    if positions is not None and not call.sizes:
        raise ValueError("items= gives per-item rows only, which need k: the curves are sums over all items")
    if positions is not None and max_k is None:
        call.max_k = max(call.sizes)  # as tovi.quality: no curves, so the sums stop at the largest k
    with _connected(client) as connected:
        try:
            return _run_quality(call, connected, n_tasks, ext_module, positions)
        except _LOST as err:
            raise ConnectionError(
                f"the Dask cluster was lost during the call (scheduler {connected.scheduler.address}): "
                f"{type(err).__name__}: {err}") from err


def _run_quality(call, client, n_tasks, ext_module, positions=None):
    rows = call.n if positions is None else len(positions)
    pieces = max(min(_tasks(n_tasks, client), rows), 1)
    module = None if ext_module is None else str(ext_module)

    x, y = client.scatter([call.x, call.y], broadcast=True, hash=False)
    # The class codes, like the inputs, sent once to every worker.
    codes = None if call.codes is None else client.scatter(call.codes, broadcast=True, hash=False)
    tag = uuid.uuid4().hex[:12]
    # The pieces are result rows: a range of items, or a slice of the list.
    bounds = [(range_start(rows, pieces, p), range_start(rows, pieces, p + 1)) for p in range(pieces)]
    futures = [client.submit(_quality_range, x, y, call.layout, call.complete, call.sizes, call.max_k,
                             first, last, module,
                             None if positions is None else positions[first:last], codes, call.labelled,
                             key=f"tovi-quality-{tag}-{p}", pure=False)
               for p, (first, last) in enumerate(bounds)]
    try:
        parts = client.gather(futures)
    finally:
        for future in futures + [x, y] + ([] if codes is None else [codes]):
            future.release()

    nall, ncolumns = call.shapes()
    sums = np.zeros(nall, dtype=np.int64)
    per_item = np.zeros((rows, ncolumns), dtype=np.float64, order="F")
    for (first, last), (part_sums, part) in zip(bounds, parts):
        if part.shape != (last - first, per_item.shape[1]) or part_sums.shape != sums.shape:
            raise RuntimeError(f"a worker returned {part.shape} for rows {first} .. {last - 1}")
        call.add_sums(sums, part_sums, ext_module)  # exact integers: any order gives the same total
        per_item[first:last] = part
    return call.finish(sums, per_item, positions=positions)


def _quality_range_several(x, ys, layouts, complete, sizes, max_k, positions, ext_module, codes=None,
                           labelled=None):
    """The task for several embeddings: each one's integer sums and rows of
    the items at ``positions``, from one pass of the module over them."""
    calls = [_QualityCall.prepared(x, y, layout, complete, sizes, max_k, codes, labelled)
             for y, layout in zip(ys, layouts)]
    return _many.quality_runs(calls, positions, 1, False, ext_module)


def _run_quality_several(calls, client, n_tasks, ext_module, positions=None):
    """The Quality of several embeddings' calls, in the calls' order: each
    group that shares a missing-value mode in one module pass per task."""
    first = calls[0]
    rows = first.n if positions is None else len(positions)
    listed = np.arange(first.n, dtype=np.int64) if positions is None else positions
    pieces = max(min(_tasks(n_tasks, client), rows), 1)
    module = None if ext_module is None else str(ext_module)
    bounds = [(range_start(rows, pieces, p), range_start(rows, pieces, p + 1)) for p in range(pieces)]
    results = [None] * len(calls)
    for group in _many.groups(calls):
        members = [calls[at] for at in group]
        shared = client.scatter([members[0].x] + [c.y for c in members], broadcast=True, hash=False)
        codes = None if first.codes is None else client.scatter(first.codes, broadcast=True, hash=False)
        tag = uuid.uuid4().hex[:12]
        futures = [client.submit(_quality_range_several, shared[0], shared[1:], [c.layout for c in members],
                                 members[0].complete, first.sizes, members[0].max_k, listed[lo:hi], module, codes,
                                 first.labelled, key=f"tovi-quality-{tag}-{p}", pure=False)
                   for p, (lo, hi) in enumerate(bounds)]
        try:
            parts = client.gather(futures)
        finally:
            for future in futures + shared + ([] if codes is None else [codes]):
                future.release()
        for g, at in enumerate(group):
            call = calls[at]
            nall, ncolumns = call.shapes()
            sums = np.zeros(nall, dtype=np.int64)
            per_item = np.zeros((rows, ncolumns), dtype=np.float64, order="F")
            for (lo, hi), part in zip(bounds, parts):
                part_sums, part_rows = part[g]
                if part_rows.shape != (hi - lo, ncolumns) or part_sums.shape != sums.shape:
                    raise RuntimeError(f"a worker returned {part_rows.shape} for rows {lo} .. {hi - 1}")
                call.add_sums(sums, part_sums, ext_module)
                per_item[lo:hi] = part_rows
            results[at] = call.finish(sums, per_item, positions=positions)
    return results
