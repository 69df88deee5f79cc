"""The host contract as the extension module states it (tovi_ext.h): the
missing code, the limits, the size and thread rules, the metric names and
the check of a whole request. This package keeps only its own wording and
types; every rule is the module's, so that every host applies the same.

The module is loaded on first use, as every extension entry is.
"""
import ctypes

from . import _module

FOR_SCORE, FOR_QUALITY = 0, 1

class Check(ctypes.Structure):
    """tovi_check (tovi_ext.h)."""
    _fields_ = [("purpose", ctypes.c_int), ("neighbours", ctypes.POINTER(ctypes.c_longlong)),
                ("nsize", ctypes.c_int), ("nbhd", ctypes.c_int), ("max_k", ctypes.c_int)]


class Finding(ctypes.Structure):
    """tovi_finding (tovi_ext.h)."""
    _fields_ = [("fault", ctypes.c_int), ("at", ctypes.c_longlong), ("other", ctypes.c_longlong),
                ("message", ctypes.c_char * 200)]

    @property
    def name(self):
        """The fault's name as the module gives it ("no_items", ...)."""
        name = lib().tovi_fault_name(self.fault)
        return f"fault {self.fault}" if name is None else name.decode()

    @property
    def text(self):
        return self.message.decode()


_LL, _INT, _DOUBLE = ctypes.c_longlong, ctypes.c_int, ctypes.c_double
_SIGNATURES = {
    "tovi_missing_code": (_DOUBLE, []),
    "tovi_max_items": (_INT, []),
    "tovi_quality_max_items": (_INT, []),
    "tovi_min_items": (_INT, [_INT]),
    "tovi_largest_k": (_LL, [_LL, _INT]),
    "tovi_default_k": (_LL, [_LL]),
    "tovi_neighbours": (_LL, [_DOUBLE, _LL]),
    "tovi_count_to_fraction": (_DOUBLE, [_LL, _LL]),
    "tovi_thread_count": (_LL, [_LL, _LL, _LL]),
    "tovi_usable_cores": (_LL, []),
    "tovi_range_start": (_LL, [_LL, _LL, _LL]),
    "tovi_quality_shapes": (None, [ctypes.POINTER(_INT)] * 3),
    "tovi_metric_code": (_INT, [ctypes.c_char_p]),
    "tovi_metric_name": (ctypes.c_char_p, [_INT]),
    "tovi_metric_name_at": (ctypes.c_char_p, [_INT]),
    "tovi_fault_name": (ctypes.c_char_p, [_INT]),
    "tovi_nbhd_code": (_INT, [ctypes.c_char_p]),
    "tovi_nbhd_name_at": (ctypes.c_char_p, [_INT]),
    "tovi_invalid_entry": (_INT, [ctypes.POINTER(_module.Representation), _INT, ctypes.POINTER(_LL),
                                  ctypes.POINTER(_LL)]),
    "tovi_id_like_name": (_INT, [ctypes.c_char_p]),
    "tovi_id_like_first_column": (_INT, [ctypes.c_void_p, _LL, _LL]),
    "tovi_metric_degenerate": (_INT, [_INT, _INT]),
    "tovi_check_sizes": (_INT, [_LL, ctypes.POINTER(Check), ctypes.POINTER(Finding)]),
    "tovi_check_request": (_INT, [ctypes.POINTER(_module.Request), ctypes.POINTER(Check),
                                  ctypes.POINTER(Finding)]),
    "tovi_pairing": (_INT, [_INT, _INT, _INT, ctypes.POINTER(_INT)]),
    "tovi_looks_like_matrix": (_INT, [ctypes.c_void_p, _LL, _LL, _INT]),
    "tovi_looks_like_similarities": (_INT, [ctypes.c_void_p, _LL, _INT]),
    "tovi_plotly_js_source": (_INT, [ctypes.c_char_p, ctypes.c_char_p]),
    "tovi_plotly_js_system_path": (ctypes.c_char_p, [_INT]),
    "tovi_sample_items": (_INT, [_LL, _LL, ctypes.c_ulonglong, ctypes.c_void_p]),
    "tovi_check_sample": (_INT, [_LL, _LL, _INT, ctypes.POINTER(Finding)]),
}

# tovi_pairing's answers (tovi_ext.h).
PAIR_BY_POSITION, PAIR_BY_NAME, PAIR_BY_POSITION_WARNED, PAIR_REFUSED = 0, 1, 2, 3


_declared = set()


def lib():
    """The extension module with its rules declared; ImportError if it cannot be loaded."""
    _, found = _module.ext_module()
    if id(found) not in _declared:
        for name, (restype, argtypes) in _SIGNATURES.items():
            routine = getattr(found, name)
            routine.restype, routine.argtypes = restype, argtypes
        _declared.add(id(found))
    return found


def missing_code():
    return lib().tovi_missing_code()


def max_items(purpose=FOR_SCORE):
    return lib().tovi_max_items() if purpose == FOR_SCORE else lib().tovi_quality_max_items()


def min_items(purpose=FOR_SCORE):
    return lib().tovi_min_items(purpose)


def largest_k(n, purpose=FOR_SCORE):
    return lib().tovi_largest_k(n, purpose)


def default_k(n=None):
    """The count used when no size is given: for n items, or (None) for many."""
    return lib().tovi_default_k(2**62 if n is None else n)


def neighbours(fraction, n):
    return lib().tovi_neighbours(float(fraction), n)


def count_to_fraction(k, n):
    return lib().tovi_count_to_fraction(k, n)


def thread_count(requested, usable, nrow):
    return lib().tovi_thread_count(requested, usable, nrow)


def usable_cores():
    return lib().tovi_usable_cores()


def range_start(nitem, pieces, p):
    return lib().tovi_range_start(nitem, pieces, p)


def quality_shapes():
    """(sums, curves, per-item measures): the columns of each output."""
    parts = [ctypes.c_int(0) for _ in range(3)]
    lib().tovi_quality_shapes(*(ctypes.byref(p) for p in parts))
    return tuple(p.value for p in parts)


def _named_codes(name_at, code_of):
    """{name: code} from a module's list of names, in its order."""
    found, i = {}, 0
    while (name := name_at(i)) is not None:
        found[name.decode()] = code_of(name)
        i += 1
    return found


def metric_codes():
    """{name: code} of every metric, in the order hosts offer them."""
    return _named_codes(lib().tovi_metric_name_at, lib().tovi_metric_code)


def neighbourhood_codes():
    """{name: code} of the neighbourhoods ("near", "far", "both")."""
    return _named_codes(lib().tovi_nbhd_name_at, lib().tovi_nbhd_code)


def metric_name(code):
    name = lib().tovi_metric_name(code)
    return None if name is None else name.decode()


def invalid_entry(values, layout, n):
    """None, or (row, column), 0-based, of the first entry of a matrix of
    dissimilarities (a float64 array in its layout's order) that is NaN,
    infinite or the missing code: the module's rule, in the order of rows."""
    rep = _module.Representation(values.ctypes.data, layout, 0, 0)
    row, column = ctypes.c_longlong(-1), ctypes.c_longlong(-1)
    found = lib().tovi_invalid_entry(ctypes.byref(rep), n, ctypes.byref(row), ctypes.byref(column))
    return (row.value, column.value) if found else None


def id_like_name(name):
    """Whether a column's name looks like item ids ("id", "cell_id", "Unnamed: 0", ...)."""
    return bool(lib().tovi_id_like_name(str(name).encode("utf-8", "replace")))


def id_like_first_column(column, ncol):
    """Whether a first column (float64 values) of a table of ncol columns
    looks like item ids: whole numbers, strictly increasing, 3 or more."""
    import numpy as np

    values = np.ascontiguousarray(column, dtype=np.float64)
    return bool(lib().tovi_id_like_first_column(values.ctypes.data, len(values), ncol))


# What tovi_metric_degenerate returns.
METRIC_FINE, METRIC_UNDEFINED, METRIC_SIGN_ONLY = 0, 1, 2


def metric_degenerate(metric, dim):
    """METRIC_FINE, METRIC_UNDEFINED or METRIC_SIGN_ONLY for a metric code over dim coordinates."""
    return lib().tovi_metric_degenerate(metric, min(dim, 2**31 - 1))


def _check(purpose, sizes, nbhd, max_k):
    counts = (ctypes.c_longlong * max(len(sizes), 1))(*sizes)
    return Check(purpose, counts, len(sizes), nbhd, max_k or 0), counts


def check_sizes(n, sizes, purpose=FOR_SCORE, max_k=0):
    """None, or the Finding for sizes (each a number of neighbours) of n items."""
    check, held = _check(purpose, sizes, 0, max_k)  # the neighbourhood is not a size's
    finding = Finding()
    ok = lib().tovi_check_sizes(n, ctypes.byref(check), ctypes.byref(finding)) == _module.OK
    return None if ok else finding


def check_request(request, sizes, purpose=FOR_SCORE, nbhd=None, max_k=0):
    """None, or the Finding for a whole request (a _module.Request)."""
    if nbhd is None:
        nbhd = neighbourhood_codes()["near"]
    check, held = _check(purpose, sizes, nbhd, max_k)
    finding = Finding()
    status = lib().tovi_check_request(ctypes.byref(request), ctypes.byref(check), ctypes.byref(finding))
    if status == _module.NO_MEMORY:
        raise MemoryError(f"tovi: {finding.text}")
    return None if status == _module.OK else finding


def pairing(reference_named, embedding_named, align):
    """(how the rows pair, the side without names: 0 reference, 1
    embedding, 2 both, -1 neither), by the module's rule."""
    unnamed = ctypes.c_int(-1)
    how = lib().tovi_pairing(int(bool(reference_named)), int(bool(embedding_named)), int(bool(align)),
                             ctypes.byref(unnamed))
    return how, unnamed.value


def looks_like_matrix(values, labels_match):
    """Whether coordinates (a float64 array in Fortran order) look like a
    square matrix of dissimilarities, by the module's rule."""
    rows, cols = values.shape
    return bool(lib().tovi_looks_like_matrix(values.ctypes.data, rows, cols, int(bool(labels_match))))


def looks_like_similarities(values, n, layout):
    """Whether a square matrix of dissimilarities in its module layout looks
    like similarities (its diagonal the largest entry of every row)."""
    return bool(lib().tovi_looks_like_similarities(values.ctypes.data, n, layout))


# tovi_plotly_js_source's answers (tovi_ext.h).
PLOTLY_NAMED, PLOTLY_VARIABLE, PLOTLY_SEARCHED = 1, 2, 3


def plotly_js_source(named, variable):
    """Which copy of plotly.js serves the report page: the caller's, the
    variable's, or a search (PLOTLY_...); None or "" is not given."""
    def text(v):
        return None if v is None else str(v).encode()
    return lib().tovi_plotly_js_source(text(named), text(variable))


def plotly_js_system_paths():
    """The system's copies of plotly.js, in the order they are tried."""
    paths, i = [], 0
    while (p := lib().tovi_plotly_js_system_path(i)) is not None:
        paths.append(p.decode())
        i += 1
    return paths


def check_sample(n, m, purpose=FOR_QUALITY):
    """None, or the Finding for a sample of m of n items."""
    finding = Finding()
    ok = lib().tovi_check_sample(n, m, purpose, ctypes.byref(finding)) == _module.OK
    return None if ok else finding


def sample_items(n, m, seed):
    """The module's seeded draw of m of n items: 0-based positions, ascending
    (an intc array), the same for a seed in every host."""
    import numpy as np

    items = np.zeros(max(m, 1), dtype=np.intc)
    status = lib().tovi_sample_items(n, m, seed, items.ctypes.data)
    if status == _module.NO_MEMORY:
        raise MemoryError("tovi_sample_items could not obtain its working memory")
    if status != _module.OK:
        raise ValueError(f"tovi_sample_items refused a sample of {m} of {n} items")
    return items[:m]
