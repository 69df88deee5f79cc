"""Several embeddings against one reference: :func:`tovi.rank_error` and
:func:`tovi.quality` with a dict (name -> embedding) or a list of embeddings.

Each embedding is checked as its own call checks it (a refusal names the
embedding), then all of them go through one call of the extension module's
tovi_score_embeddings or tovi_quality_embeddings, which makes each item's
reference row, its selection and its ranks once for every embedding. Every
result is, to the bit, the result of the single call for that embedding.
"""
from __future__ import annotations

import contextlib
import ctypes

import numpy as np

from . import _class_labels, _contract, _module
from ._ext import request as _request
from ._ext import run_watched


def several(embedding):
    """Whether ``embedding`` names several embeddings: a dict, or a list or
    tuple whose every entry is an array or a frame (a list of lists of
    numbers is one matrix)."""
    if isinstance(embedding, dict):
        return True
    return (isinstance(embedding, (list, tuple)) and len(embedding) > 0
            and all(hasattr(e, "shape") for e in embedding))


def _entries(call, embeddings, embedding_metric):
    """(names, embeddings, embedding metrics) in order; names are the dict's
    keys, or the positions 0, 1, ... of a list."""
    if isinstance(embeddings, dict):
        names = list(embeddings)
        sides = list(embeddings.values())
    else:
        names = list(range(len(embeddings)))
        sides = list(embeddings)
    if not sides:
        raise ValueError(f"{call}() got no embeddings: give at least one")
    if isinstance(embedding_metric, dict):
        unknown = [name for name in embedding_metric if name not in names]
        if unknown:
            raise KeyError(f"embedding_metric names {unknown[0]!r}, which is not one of the embeddings")
        metrics = [embedding_metric.get(name) for name in names]
    elif isinstance(embedding_metric, (list, tuple)):
        if len(embedding_metric) != len(sides):
            raise ValueError(f"embedding_metric lists {len(embedding_metric)} metrics for {len(sides)} embeddings")
        metrics = list(embedding_metric)
    else:
        metrics = [embedding_metric] * len(sides)
    return names, sides, metrics


@contextlib.contextmanager
def _naming(name):
    """A refusal of one embedding, with the embedding named."""
    try:
        yield
    except (TypeError, ValueError, KeyError) as err:
        raise type(err)(f"embedding {name!r}: {err.args[0] if err.args else err}") from err


def _same_positions(positions):
    first = positions[0]
    for other in positions[1:]:
        if (first is None) != (other is None) or (first is not None and not np.array_equal(first, other)):
            raise ValueError("items name other rows in different embeddings: give the embeddings the "
                             "reference's item labels, or choose items by position")
    return first


def _same_values(a, b):
    """Whether two prepared references hold the same values: the same array
    at once (the common case, one reference for every embedding), else
    compared in slices, so that a reference of 10^6 rows needs no second
    copy's worth of temporaries."""
    if a is b or (a.__array_interface__["data"] == b.__array_interface__["data"]
                  and a.strides == b.strides and a.dtype == b.dtype):
        return True
    rows = max(1, (1 << 20) // max(1, a.shape[1] if a.ndim == 2 else 1))
    return all(np.array_equal(a[at:at + rows], b[at:at + rows], equal_nan=True) for at in range(0, a.shape[0], rows))


def groups(calls):
    """The calls in groups that one module call serves: the same reference
    values and layout and the same missing-value mode (a mode that only
    another embedding's missing values call for would change the bits)."""
    groups = []
    for at, call in enumerate(calls):
        for group in groups:
            first = calls[group[0]]
            if (first.complete_value == call.complete_value and first.layout[0] == call.layout[0]
                    and first.x.shape == call.x.shape and _same_values(first.x, call.x)):
                group.append(at)
                break
        else:
            groups.append([at])
    return groups


def each(call, embeddings, embedding_metric, run):
    """run(embedding, its metric) for each embedding, one call each, in the
    dict or list of the results; a refusal names the embedding."""
    names, sides, metrics = _entries(call, embeddings, embedding_metric)
    results = []
    for name, side, side_metric in zip(names, sides, metrics):
        with _naming(name):
            results.append(run(side, side_metric))
    return finish(embeddings, names, results)


def finish(embeddings, names, results):
    if isinstance(embeddings, dict):
        return dict(zip(names, results))
    return list(results)


# ---- the score ---------------------------------------------------------------

_declared = {}


def _score_routine(module=None):
    key = None if module is None else str(module)
    if key not in _declared:
        _, lib = _module.ext_module(module)
        routine = lib.tovi_score_embeddings
        routine.argtypes = [ctypes.POINTER(_module.Request), ctypes.POINTER(_module.Representation), ctypes.c_int,
                            ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
        routine.restype = ctypes.c_int
        _declared[key] = routine
    return _declared[key]


def _embeddings_array(calls, which):
    reps = (_module.Representation * len(calls))()
    for r, call in zip(reps, calls):
        layout, dim, metric = call.layout[1]
        r.values, r.layout, r.dim, r.metric = which(call).ctypes.data, layout, dim, metric
    return reps


def scores(calls, positions, threads, progress, module=None):
    """The score of each call (api._Prepared, one group), nrow x sizes each."""
    first = calls[0]
    listed = None if positions is None else np.ascontiguousarray(positions, dtype=np.intc)
    nrow = first.n if listed is None else len(listed)
    nfrac = len(first.frac)
    blocks = np.zeros((len(calls), nfrac, nrow), dtype=np.float64)
    q = _request(first.n, ((first.x, first.layout[0]), (first.y, first.layout[1])), first.complete.value, listed,
                 max(1, min(int(threads), max(nrow, 1))))
    reps = _embeddings_array(calls, lambda c: c.y)
    routine = _score_routine(module)
    status = run_watched(
        q, nrow, lambda: routine(ctypes.byref(q), reps, len(calls), first.frac.ctypes.data, nfrac, first.nbhd.value,
                                 blocks.ctypes.data),
        (calls, listed, blocks, reps), progress)
    _raise_for(status, first.n, module)
    return [blocks[e].T for e in range(len(calls))]


def _raise_for(status, n, module):
    if status == _module.OK:
        return
    _, lib = _module.ext_module(module)
    if status == _module.NO_MEMORY:
        raise MemoryError(f"tovi: {lib.tovi_status_text(status).decode()} for {n} items")
    raise ValueError(f"tovi: {lib.tovi_status_text(status).decode()}")


def prepared_scores(reference, embeddings, *, k, fractions, metric, neighbours, items, embedding_metric, align):
    """(names, checked calls, positions) of rank_error for several embeddings."""
    from . import api

    names, sides, metrics = _entries("rank_error", embeddings, embedding_metric)
    calls = []
    for name, side, side_metric in zip(names, sides, metrics):
        with _naming(name):
            call = api._prepare(reference, side, k, fractions, metric, neighbours, side_metric, align)
            call.complete_value = call.complete.value
            calls.append(call)
    with _naming(names[0]):
        positions = [api._item_positions(call, items) for call in calls]
    positions = _same_positions(positions)
    if positions is not None:
        for name, call in zip(names, calls):
            with _naming(name):
                api._check_request(*call.sides, call.complete.value,
                                   [_contract.neighbours(f, call.n) for f in call.frac], positions,
                                   nbhd=call.nbhd.value)
    return names, calls, positions


def rank_error(reference, embeddings, *, k, fractions, metric, neighbours, n_jobs, items, progress,
               embedding_metric, align):
    """tovi.rank_error for several embeddings: a dict or list of its results."""
    from . import api

    api._check_jobs(n_jobs)
    names, calls, positions = prepared_scores(reference, embeddings, k=k, fractions=fractions, metric=metric,
                                              neighbours=neighbours, items=items,
                                              embedding_metric=embedding_metric, align=align)
    jobs = api._thread_count(n_jobs, api.available_cores(), max(calls[0].n if positions is None else len(positions), 1))
    results = [None] * len(calls)
    for group in groups(calls):
        for at, score in zip(group, scores([calls[a] for a in group], positions, jobs, bool(progress))):
            results[at] = calls[at].finish(score, positions)
    return finish(embeddings, names, results)


# ---- the quality measures ----------------------------------------------------

def _quality_routine(module=None):
    key = ("quality", None if module is None else str(module))
    if key not in _declared:
        _, lib = _module.ext_module(module)
        routine = lib.tovi_quality_embeddings
        routine.argtypes = [ctypes.POINTER(_module.Request), ctypes.POINTER(_module.Representation), ctypes.c_int,
                            ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p,
                            ctypes.c_void_p]
        routine.restype = ctypes.c_int
        _declared[key] = routine
    return _declared[key]


def quality_runs(calls, positions, threads, progress, module=None):
    """(sums, per-item rows) of each call (quality._QualityCall, one group),
    in the shapes of _QualityCall.run."""
    first = calls[0]
    ne = len(calls)
    listed = None if positions is None else np.ascontiguousarray(positions, dtype=np.intc)
    nrow = first.n if listed is None else len(listed)
    nk = len(first.sizes)
    nsums, _, nmeasures = _contract.quality_shapes()
    labelled = first.codes is not None
    sums = np.zeros((ne, nsums * first.max_k), dtype=np.int64)
    per_item = np.zeros((ne, nmeasures * nk, nrow), dtype=np.float64)
    hits = np.zeros((ne, 2 * first.max_k), dtype=np.int64)
    hit_items = np.zeros((ne, 2 * nk, nrow), dtype=np.float64)
    ks = np.array(first.sizes or [1], dtype=np.intc)
    q = _request(first.n, ((first.x, first.layout[0]), (first.y, first.layout[1])), first.complete, listed,
                 max(1, min(int(threads), max(nrow, 1))))
    reps = _embeddings_array(calls, lambda c: c.y)
    labels = None
    if labelled:
        labels = (_class_labels.ClassLabels * ne)()
        for e, (lab, call) in enumerate(zip(labels, calls)):
            lab.codes = call.codes.ctypes.data
            lab.hits = hits[e].ctypes.data
            lab.per_item = hit_items[e].ctypes.data if nk else None
    routine = _quality_routine(module)
    status = run_watched(
        q, nrow, lambda: routine(ctypes.byref(q), reps, ne, first.max_k, ks.ctypes.data, nk, sums.ctypes.data,
                                 per_item.ctypes.data if nk else None, labels),
        (calls, listed, sums, per_item, hits, hit_items, ks, reps, labels), progress)
    if status == _module.NO_MEMORY:
        raise MemoryError("tovi_quality_embeddings could not obtain its working memory")
    if status != _module.OK:
        _, lib = _module.ext_module(module)
        raise RuntimeError(f"tovi_quality_embeddings: {lib.tovi_status_text(status).decode()}")
    runs = []
    for e in range(ne):
        if labelled:
            runs.append((np.concatenate([sums[e], hits[e]]),
                         np.asfortranarray(np.hstack([per_item[e].T, hit_items[e].T]))))
        else:
            runs.append((sums[e].copy(), np.asfortranarray(per_item[e].T)))
    return runs


def prepared_quality(reference, embeddings, *, k, metric, max_k, embedding_metric, align, items, labels):
    """(names, checked calls, positions) of quality for several embeddings."""
    from . import api
    from .quality import _QualityCall

    names, sides, metrics = _entries("quality", embeddings, embedding_metric)
    calls = []
    for name, side, side_metric in zip(names, sides, metrics):
        with _naming(name):
            call = _QualityCall(reference, side, k, metric, max_k, side_metric, align, labels)
            call.complete_value = call.complete
            calls.append(call)
    with _naming(names[0]):
        positions = [api._item_positions(call, items) for call in calls]
    positions = _same_positions(positions)
    for name, call in zip(names, calls):
        with _naming(name):
            if positions is not None:
                api._check_request(*call.sides, call.complete, call.sizes, positions, _contract.FOR_QUALITY,
                                   max_k=call.max_k)
            if positions is not None and not call.sizes:
                raise ValueError("items= gives per-item rows only, which need k: the curves are sums over all "
                                 "items")
            if positions is not None and max_k is None:
                call.max_k = max(call.sizes)  # no curves to draw: small windows keep the selection route
    return names, calls, positions


def quality(reference, embeddings, *, k, metric, max_k, embedding_metric, align, items, labels, n_jobs,
            progress):
    """tovi.quality for several embeddings: a dict or list of Quality results."""
    from . import api

    api._check_jobs(n_jobs)
    names, calls, positions = prepared_quality(reference, embeddings, k=k, metric=metric, max_k=max_k,
                                               embedding_metric=embedding_metric, align=align, items=items,
                                               labels=labels)
    rows = calls[0].n if positions is None else max(len(positions), 1)
    threads = api._thread_count(n_jobs, api.available_cores(), rows)
    results = [None] * len(calls)
    for group in groups(calls):
        for at, (sums, per_item) in zip(group, quality_runs([calls[a] for a in group], positions, threads,
                                                            bool(progress))):
            results[at] = calls[at].finish(sums, per_item, positions=positions)
    return finish(embeddings, names, results)
