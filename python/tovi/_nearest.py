"""Each item's k nearest other items in the reference and in the embedding,
in the order of the ranking the quality measures read (the extension
module's tovi_nearest): the lists the report page marks on a click."""
from __future__ import annotations

import ctypes
import threading

import numpy as np

from . import _module

_routine_cache = {}
_routine_lock = threading.Lock()


def _routine(explicit=None):
    key = None if explicit is None else str(explicit)
    with _routine_lock:
        if key not in _routine_cache:
            _, lib = _module.ext_module(explicit)
            entry = lib.tovi_nearest
            entry.argtypes = [ctypes.POINTER(_module.Request), ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p]
            entry.restype = ctypes.c_int
            _routine_cache[key] = entry
        return _routine_cache[key]


def nearest_lists(call, k, threads=1, reference=True, embedding=True, module=None):
    """(reference lists, embedding lists) of a checked quality call
    (tovi.quality._QualityCall): int32 arrays n x k, item r's k nearest at
    row r, nearest first, 0-based; either None when not asked for."""
    from ._ext import run_watched

    n = call.n
    xout = np.full((n, k), -1, dtype=np.int32) if reference else None
    yout = np.full((n, k), -1, dtype=np.int32) if embedding else None
    req = _module.Request()
    req.nitem = n
    req.x = _module.Representation(call.x.ctypes.data, *call.layout[0])
    req.y = _module.Representation(call.y.ctypes.data, *call.layout[1])
    req.complete = call.complete
    req.items = None
    req.nlisted = 0
    req.threads = threads
    entry = _routine(module)
    status = run_watched(req, n, lambda: entry(ctypes.byref(req), k, None if xout is None else xout.ctypes.data,
                                                None if yout is None else yout.ctypes.data),
                         (call, xout, yout), False)
    if status == _module.NO_MEMORY:
        raise MemoryError("tovi_nearest could not obtain its working memory")
    if status != _module.OK:
        _, lib = _module.ext_module(module)
        raise RuntimeError(f"tovi_nearest: {lib.tovi_status_text(status).decode()}")
    return xout, yout

