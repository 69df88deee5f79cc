"""Finding and loading tovi.so, and declaring the one routine it exports."""
import ctypes
import os
from pathlib import Path

import numpy as np

_HERE = Path(__file__).resolve().parent
_NAME = "tovi.so"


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


def _load():
    tried = []
    for path, why in _candidates():
        if not path.is_file():
            tried.append(f"  {path} ({why}): not found")
            continue
        try:
            lib = ctypes.CDLL(str(path))
            routine = lib.qtovi
        except (OSError, AttributeError) as err:
            tried.append(f"  {path} ({why}): {err}")
            continue
        return path, lib, routine
    raise ImportError(
        "tovi could not load its module tovi.so; looked in:\n" + "\n".join(tried)
        + "\nBuild it with `make` in the repository, install the package with pip, "
        "or set TOVI_MODULE to the module's path."
    )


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
