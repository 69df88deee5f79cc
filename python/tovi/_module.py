"""Finding and loading tovi.so and tovi_range.so, and declaring their routines."""
import ctypes
import os
import threading
from pathlib import Path

import numpy as np

_HERE = Path(__file__).resolve().parent
_NAME = "tovi.so"
_RANGE_NAME = "tovi_range.so"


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


def _range_candidates():
    """The same for tovi_range.so, which is built and installed beside tovi.so.

    TOVI_RANGE_MODULE, when set, is the only place tried; else, when
    TOVI_MODULE is set, the folder it names; else the places of tovi.so.
    """
    explicit = os.environ.get("TOVI_RANGE_MODULE")
    if explicit:
        return [(Path(explicit), "TOVI_RANGE_MODULE")]
    beside = os.environ.get("TOVI_MODULE")
    if beside:
        return [(Path(beside).parent / _RANGE_NAME, "next to TOVI_MODULE")]
    return [(path.parent / _RANGE_NAME, why) for path, why in _candidates()]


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


def _load_range(explicit=None):
    candidates = [(Path(explicit), "given path")] if explicit is not None else _range_candidates()
    return _open(candidates, _RANGE_NAME, "qtovi_range",
                 "or set TOVI_RANGE_MODULE to the module's path (or TOVI_MODULE to a folder holding both)")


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

# tovi_range.so is loaded on first use only: a package that never splits a
# call works without it. One routine object per path, declared like qtovi.
_range_routines = {}
_range_lock = threading.Lock()


def range_routine(explicit=None):
    """Returns (path, qtovi_range) of the range module; ImportError if none loads."""
    key = None if explicit is None else str(explicit)
    with _range_lock:
        if key not in _range_routines:
            found, lib, routine = _load_range(explicit)
            routine.argtypes = [_matrix, _matrix, _int, _int, _int, _vector, _int, _int, _int, _int,
                                _int, _int, _result]
            routine.restype = None
            _range_routines[key] = (found, lib, routine)
        found, _, routine = _range_routines[key]
    return found, routine
