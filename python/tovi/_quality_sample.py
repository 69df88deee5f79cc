"""quality(..., sample=m, seed=s): the curves and figures estimated from a
simple random sample of the items, with standard errors, from the
extension module's tovi_quality_sample. The draw is the module's
(tovi_sample_items), so a seed gives the same items in every host."""
import ctypes
import threading

import numpy as np

from . import _contract, _module
from ._ext import run_watched
from .api import _is_integer

_cache = {}
_lock = threading.Lock()


def _routine(explicit=None):
    key = None if explicit is None else str(explicit)
    with _lock:
        if key not in _cache:
            _, lib = _module.ext_module(explicit)
            routine = lib.tovi_quality_sample
            routine.argtypes = [ctypes.POINTER(_module.Request), ctypes.c_int, ctypes.c_void_p, ctypes.c_int] + \
                [ctypes.c_void_p] * 6
            routine.restype = ctypes.c_int
            _cache[key] = routine
        return _cache[key]


def check_sample(n, sample, seed, items, labels):
    """The sample's size and seed, by the module's rule; refuses what does
    not go with a sample."""
    if not _is_integer(sample) or isinstance(sample, bool):
        raise TypeError(f"sample must be a whole number of items, got {sample!r}")
    if not _is_integer(seed) or isinstance(seed, bool) or not 0 <= int(seed) < 2 ** 64:
        raise ValueError(f"seed must be a whole number from 0 to 2^64 - 1, got {seed!r}")
    if items is not None:
        raise ValueError("sample= draws the items itself: give items= or sample=, not both")
    if labels is not None:
        raise ValueError("sample= does not estimate the neighbourhood hit: give labels= without sample=")
    finding = _contract.check_sample(n, int(sample), _contract.FOR_QUALITY)
    if finding is not None:
        raise ValueError(f"sample={int(sample)}: {finding.text}")
    return _contract.sample_items(n, int(sample), int(seed))


def run(call, positions, threads, progress=False, module=None):
    """(sums, per-item rows, curves, their SEs, scalars, their SEs) of the
    sampled items at ``positions``."""
    items = np.ascontiguousarray(positions, dtype=np.intc)
    nrow, nk = len(items), len(call.sizes)
    nsums, ncurves, nmeasures = _contract.quality_shapes()
    nscalars = 5
    sums = np.zeros(nsums * call.max_k, dtype=np.int64)
    per_item = np.zeros((nrow, nmeasures * nk), dtype=np.float64, order="F")
    curves = np.zeros((call.max_k, ncurves), dtype=np.float64, order="F")
    curves_se = np.zeros_like(curves, order="F")
    scalars, scalars_se = np.zeros(nscalars), np.zeros(nscalars)
    ks = np.array(call.sizes or [1], dtype=np.intc)
    req = _module.Request()
    req.nitem = call.n
    req.x = _module.Representation(call.x.ctypes.data, *call.layout[0])
    req.y = _module.Representation(call.y.ctypes.data, *call.layout[1])
    req.complete = call.complete
    req.items = items.ctypes.data
    req.nlisted = nrow
    req.threads = threads
    routine = _routine(module)
    outputs = (sums, per_item, curves, curves_se, scalars, scalars_se)
    invoke = lambda: routine(ctypes.byref(req), call.max_k, ks.ctypes.data, nk, sums.ctypes.data,  # noqa: E731
                             per_item.ctypes.data if nk else None, curves.ctypes.data, curves_se.ctypes.data,
                             scalars.ctypes.data, scalars_se.ctypes.data)
    status = run_watched(req, nrow, invoke, (call, items, ks) + outputs, progress)
    if status == _module.NO_MEMORY:
        raise MemoryError("tovi_quality_sample could not obtain its working memory")
    if status != _module.OK:
        _, lib = _module.ext_module(module)
        raise RuntimeError(f"tovi_quality_sample: {lib.tovi_status_text(status).decode()}")
    return outputs


def finish(result, call, positions, curves, curves_se, scalars, scalars_se):
    """Fills a Quality of the sampled items' rows with the estimates."""
    import pandas as pd

    from .quality import CURVES, SCALARS

    index = pd.RangeIndex(1, call.max_k + 1, name="K")
    result.curves = pd.DataFrame(curves, columns=list(CURVES), index=index)
    result.curves_se = pd.DataFrame(curves_se, columns=list(CURVES), index=index)
    whole = call.max_k == call.n - 2
    result.auc = float(scalars[0]) if whole else None
    result.auc_se = float(scalars_se[0]) if whole else None
    result.scalars = pd.Series(scalars, index=list(SCALARS), name="scalars")
    result.scalars_se = pd.Series(scalars_se, index=list(SCALARS), name="scalars_se")
    labels = call.index if call.index is not None else pd.RangeIndex(call.n)
    result.sample = labels[np.asarray(positions)]
    return result
