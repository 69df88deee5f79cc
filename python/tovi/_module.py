"""Finding and loading tovi.so and the extension module tovi_ext.so, and declaring their routines."""
import ctypes
import os
import threading
from pathlib import Path

import numpy as np

_HERE = Path(__file__).resolve().parent
_NAME = "tovi.so"
_EXT_NAME = "tovi_ext.so"


def _candidates():
    """Places to look for the module, in order, each with how it was chosen.

    An explicit TOVI_MODULE is the only place tried: a wrong path there is a
    mistake worth reporting, not a reason to pick up some other copy.
    """
    explicit = os.environ.get("TOVI_MODULE")
    if explicit:
        return [(Path(explicit), "TOVI_MODULE")]
    return [
        (_HERE / _NAME, "installed next to the package"),
        (_HERE.parent.parent / "build" / "src" / _NAME, "build tree of a checkout"),
    ]


def _ext_candidates():
    """The same for tovi_ext.so, which is built and installed beside tovi.so.

    TOVI_EXT_MODULE, when set, is the only place tried; else, when
    TOVI_MODULE is set, the folder it names; else the places of tovi.so.
    """
    explicit = os.environ.get("TOVI_EXT_MODULE")
    if explicit:
        return [(Path(explicit), "TOVI_EXT_MODULE")]
    beside = os.environ.get("TOVI_MODULE")
    if beside:
        return [(Path(beside).parent / _EXT_NAME, "next to TOVI_MODULE")]
    return [(path.parent / _EXT_NAME, why) for path, why in _candidates()]


def _open(candidates, name, symbol, hint):
    tried = []
    for path, why in candidates:
        if not path.is_file():
            tried.append(f"  {path} ({why}): not found")
            continue
        try:
            lib = ctypes.CDLL(str(path))
            routine = getattr(lib, symbol)
        except (OSError, AttributeError) as err:
            tried.append(f"  {path} ({why}): {err}")
            continue
        return path, lib, routine
    raise ImportError(
        f"tovi could not load its module {name}; looked in:\n" + "\n".join(tried)
        + f"\nBuild it with `make` in the repository, install the package with pip, {hint}."
    )


def _load():
    return _open(_candidates(), _NAME, "qtovi", "or set TOVI_MODULE to the module's path")


def _load_ext(explicit=None):
    candidates = [(Path(explicit), "given path")] if explicit is not None else _ext_candidates()
    return _open(candidates, _EXT_NAME, "tovi_score",
                 "or set TOVI_EXT_MODULE to the module's path (or TOVI_MODULE to a folder holding both)")


path, _lib, qtovi = _load()

# A plain CDLL function: ctypes drops the GIL for the length of the call, so
# several scorings can run at once in threads. The ndpointer types refuse any
# array that is not float64 in the column-major layout the routine indexes.
_matrix = np.ctypeslib.ndpointer(dtype=np.float64, ndim=2, flags="F_CONTIGUOUS,ALIGNED")
_vector = np.ctypeslib.ndpointer(dtype=np.float64, ndim=1, flags="C_CONTIGUOUS,ALIGNED")
_result = np.ctypeslib.ndpointer(dtype=np.float64, ndim=2, flags="F_CONTIGUOUS,ALIGNED,WRITEABLE")
_int = ctypes.POINTER(ctypes.c_int)
qtovi.argtypes = [_matrix, _matrix, _int, _int, _int, _vector, _int, _int, _int, _int, _result]
qtovi.restype = None



class Representation(ctypes.Structure):
    """tovi_representation (tovi_ext.h)."""
    _fields_ = [("values", ctypes.c_void_p), ("layout", ctypes.c_int), ("dim", ctypes.c_int),
                ("metric", ctypes.c_int)]


class Request(ctypes.Structure):
    """tovi_request (tovi_ext.h)."""
    _fields_ = [("nitem", ctypes.c_int), ("x", Representation), ("y", Representation),
                ("complete", ctypes.c_int), ("items", ctypes.c_void_p), ("nlisted", ctypes.c_int),
                ("threads", ctypes.c_int), ("cancel", ctypes.c_void_p), ("done", ctypes.c_void_p)]


# The statuses of tovi_ext.h.
OK, NO_MEMORY, CANCELLED, INVALID = 0, 1, 2, 3

# tovi_ext.so is loaded on first use only (every call needs it: its rules
# check the call, and its entries run it), so that the package imports
# without it. One module object per path.
_ext_modules = {}
_ext_lock = threading.Lock()


def ext_module(explicit=None):
    """Returns (path, lib) of the extension module, its routines declared; ImportError if none loads."""
    key = None if explicit is None else str(explicit)
    with _ext_lock:
        if key not in _ext_modules:
            found, lib, score = _load_ext(explicit)
            score.argtypes = [ctypes.POINTER(Request), _vector, ctypes.c_int, ctypes.c_int, _result]
            score.restype = ctypes.c_int
            lib.tovi_status_text.argtypes = [ctypes.c_int]
            lib.tovi_status_text.restype = ctypes.c_char_p
            _ext_modules[key] = (found, lib)
        return _ext_modules[key]
