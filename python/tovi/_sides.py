"""The two sides of a call: coordinates with a metric, or a matrix of
dissimilarities ("precomputed"), checked and laid out for the module.

A precomputed matrix is passed to the module in place whenever its memory
already has a layout the module reads (float64, C or Fortran order, or a
condensed vector), so that a large matrix is not copied.
"""
import math
from dataclasses import dataclass

import numpy as np

from . import _contract
from ._caller_warning import warn

# Layouts of tovi_ext.h.
COORDINATES, SQUARE, CONDENSED, SQUARE_BY_ROWS = 0, 1, 2, 3


def metrics():
    """Metric names and the module's codes, as the module lists them, and
    "precomputed", which has none (a side that is a matrix)."""
    return {**_contract.metric_codes(), "precomputed": None}


@dataclass
class Side:
    """One representation as the module takes it."""
    values: np.ndarray  # kept referenced until the call returns
    layout: int
    dim: int            # coordinates per item (0 for a matrix)
    metric: int         # the module's metric code (0 for a matrix)
    missing: bool       # coordinates marked missing (never for a matrix)
    n: int
    index: object       # pandas index, or None

    @property
    def precomputed(self):
        return self.layout != COORDINATES


def metric_code(name, value):
    """The code of a metric name (None for "precomputed"); TypeError or ValueError otherwise."""
    known = metrics()
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a string, one of {', '.join(map(repr, known))}; got {value!r}")
    if value not in known:
        raise ValueError(f"unknown {name} {value!r}; choose one of {', '.join(map(repr, known))}")
    return known[value]


def condensed_items(length):
    """n for a condensed vector of n(n - 1)/2 values, or None when no n fits."""
    n = (1 + math.isqrt(1 + 8 * length)) // 2
    return n if n * (n - 1) // 2 == length else None


def numbers(name, data, pd, what):
    """(array, pandas index or None) of a matrix of numbers: a DataFrame of
    numeric columns, or anything numpy reads as a rectangular array of real
    numbers; `what` names its contents in the messages."""
    index = None
    if pd is not None and isinstance(data, pd.DataFrame):
        bad = [c for c, dt in data.dtypes.items()
               if not pd.api.types.is_numeric_dtype(dt) or pd.api.types.is_complex_dtype(dt)]
        if bad:
            raise TypeError(f"{name} has non-numeric columns: {', '.join(map(str, bad[:5]))}")
        index = data.index
        arr = data.to_numpy()
        if arr.dtype.kind not in "biuf":
            # Nullable or mixed column types; every column is numeric, so this
            # conversion cannot fail, and it copies, so pd.NA becomes NaN in
            # our array, not in the frame.
            arr = data.to_numpy(dtype=np.float64, na_value=np.nan)
    else:
        try:
            arr = np.asarray(data)
        except ValueError as err:
            raise ValueError(f"{name} is not a rectangular array: {err}") from None
    if arr.dtype.kind == "c":
        raise TypeError(f"{name} holds complex numbers; tovi needs real {what}")
    if arr.dtype.kind not in "biuf":
        raise TypeError(f"{name} must hold numbers, got dtype {arr.dtype}")
    return arr, index


def refuse_too_many(data, purpose, matrix=False):
    """Refuses more items than the purpose takes from the shape alone,
    before anything is copied or converted (a DataFrame's values, a masked
    array's filling): a condensed vector of m values holds about sqrt(2m)."""
    shape = getattr(data, "shape", None)
    if not isinstance(shape, tuple) or not shape:
        return
    try:
        rows = int(shape[0])
    except (TypeError, ValueError):  # a lazy array of unknown length
        return
    if matrix and len(shape) == 1:
        rows = (1 + math.isqrt(1 + 8 * rows)) // 2
    if rows > _contract.max_items(purpose):
        from .api import _check_item_count

        _check_item_count(rows, purpose)


def _entry_at(values, layout, n, row, column):
    """The value of entry (row, column) of a matrix in its layout."""
    if layout == CONDENSED:
        return values[row * n - row * (row + 1) // 2 + column - row - 1]
    return values[row, column]


def check_entries(name, values, layout, n, masked=None, columns=None):
    """The module's rule for a matrix of dissimilarities: every entry a
    finite number. The first that is not (by rows) is refused, named by its
    row and column; ``masked`` is the mask of the entries that were masked,
    ``columns`` the given column of each column of ``values`` (None: the same)."""
    found = _contract.invalid_entry(values, layout, n)
    if found is None:
        return
    row, column = found
    value = _entry_at(values, layout, n, row, column)
    if columns is not None:
        column = int(columns[column])  # as the caller's matrix has it
    if masked is not None and _entry_at(masked, layout, n, row, column):
        what = "a masked entry"
    elif math.isnan(value):
        what = "NaN (or NA)"
    elif math.isinf(value):
        what = "infinite" + (" (-inf)" if value < 0 else " (inf)")
    else:
        what = "-1e20, the code of a missing coordinate"
    raise ValueError(
        f"precomputed {name} has {what} at row {row}, column {column} (both 0-based): a matrix of "
        "dissimilarities needs a finite number in every entry (only coordinates can be missing, and "
        "such an entry has no rank)")


def labels_of(index):
    """The item labels of a pandas index, or None for the default RangeIndex
    in order, which only numbers the rows. Any other index is labels, a
    permutation of 0 .. n-1 (as ``frame.sample(frac=1)`` leaves it) too."""
    import sys

    pd = sys.modules.get("pandas")
    if index is None or (pd is not None and isinstance(index, pd.RangeIndex) and index.start == 0
                         and index.step == 1):
        return None
    return index


def _matrix_labels(name, data, pd):
    """The item labels of a DataFrame given as a matrix of dissimilarities,
    and the order of its columns that puts them into its rows' order (None
    when they are in it): its index labels the rows and its columns the
    columns; either alone names the items. Column labels that are not the
    row labels, or one given twice, are refused naming it."""
    if pd is None or not isinstance(data, pd.DataFrame):
        return None, None
    rows, columns = labels_of(data.index), labels_of(data.columns)
    if columns is None:
        return data.index, None
    if rows is None:
        return columns, None
    if columns.equals(rows):
        return data.index, None
    repeated = columns[columns.duplicated()]
    if len(repeated):
        raise ValueError(f"the precomputed {name}'s columns hold the label {repeated[0]!r} twice: "
                         "each item needs one column")
    where = columns.get_indexer(rows) if rows.is_unique else None
    if where is None:
        return data.index, None  # repeated row labels are refused where the rows are paired
    if (where < 0).any() or len(columns) != len(rows):
        stray = [c for c in columns if c not in set(rows)]
        shown = stray[0] if stray else rows[int(np.argmax(where < 0))]
        raise ValueError(f"the precomputed {name}'s column {shown!r} is not among its row labels (index): "
                         "a matrix's columns must be labelled with the items of its rows")
    return data.index, where


def precomputed_side(name, data, pd=None, hint="", purpose=_contract.FOR_SCORE):
    """A matrix of dissimilarities: square (n x n, row i is item i's view,
    the diagonal as given) or condensed (scipy's pdist order, diagonal 0).
    Every entry must be a finite number: NaN, infinite and masked entries
    and the missing-coordinate code -1e20 are refused, naming the first."""
    refuse_too_many(data, purpose, matrix=True)
    masked = None
    if isinstance(data, np.ma.MaskedArray):
        masked = np.ma.getmaskarray(data)
        data = np.ma.filled(data.astype(np.float64), np.nan)
    arr, index = numbers(name, data, pd, "dissimilarities")
    labels, columns = _matrix_labels(name, data, pd)
    if labels is not None:
        index = labels
    if columns is not None and arr.ndim == 2:
        arr = arr[:, columns]  # the columns in the rows' order, by their labels
    if arr.ndim == 1:
        n = condensed_items(arr.shape[0])
        if n is None:
            below = (1 + math.isqrt(1 + 8 * arr.shape[0])) // 2
            raise ValueError(
                f"precomputed {name} is a vector of {arr.shape[0]} values, which is no condensed "
                f"matrix: n items give n(n - 1)/2 values ({below * (below - 1) // 2} for {below} "
                f"items, {(below + 1) * below // 2} for {below + 1})")
        values, layout = np.ascontiguousarray(arr, dtype=np.float64), CONDENSED
    elif arr.ndim == 2:
        if arr.shape[0] != arr.shape[1]:
            raise ValueError(
                f"precomputed {name} must be a square n x n matrix or a condensed vector of "
                f"n(n - 1)/2 values, got shape {arr.shape}{hint}")
        n = arr.shape[0]
        if arr.dtype == np.float64 and arr.flags.f_contiguous and arr.flags.aligned \
                and not arr.flags.c_contiguous:
            values, layout = arr, SQUARE
        else:
            values, layout = np.ascontiguousarray(arr, dtype=np.float64), SQUARE_BY_ROWS
    else:
        raise ValueError(
            f"precomputed {name} must be a square n x n matrix or a condensed vector, got {arr.ndim}-D")
    if index is not None and len(index) != n:
        index = None
    check_entries(name, values, layout, n, masked, columns if arr.ndim == 2 else None)
    if _contract.looks_like_similarities(values, n, layout):
        warn(
            f"the diagonal of the precomputed {name} is the largest entry of every row, as in "
            f"similarities: {'metric' if name == 'reference' else 'embedding_metric'}=\"precomputed\" "
            "expects dissimilarities (small is near; an item is "
            "nearest itself), e.g. 1 - S or S.max() - S")
    return Side(values, layout, 0, 0, False, n, index)


def items_of(values, layout):
    """The number of items of a side's values in its layout."""
    return condensed_items(values.shape[0]) if layout == CONDENSED else values.shape[0]


# Bytes of a row-major matrix copied into column order at a time.
_COPY_RUN_BYTES = 2 << 20


def column_major(values):
    """values as a column-major float64 matrix, with no copy when it is one
    already. numpy's own copy of a row-major matrix into column order walks
    the whole destination once per column; copied a run of rows at a time
    (2 MiB), each run stays in cache: at 10^6 x 50, 0.07 s against 0.9 s."""
    values = np.asarray(values)
    if values.ndim != 2 or values.dtype != np.float64 or values.flags.f_contiguous:
        return np.asfortranarray(values, dtype=np.float64)
    out = np.empty(values.shape, dtype=np.float64, order="F")
    rows = max(1, _COPY_RUN_BYTES // max(1, 8 * values.shape[1]))
    for first in range(0, values.shape[0], rows):
        out[first:first + rows] = values[first:first + rows]
    return out


def as_laid_out(values, layout):
    """values as the module reads them for layout (a copy only where they
    are not: arrays rebuilt from network frames may lie in another order, or
    unaligned, which the module allows for coordinates, copied value by
    value, but not for matrices read in place)."""
    if layout == COORDINATES:
        return column_major(values)
    order = "C_CONTIGUOUS" if layout in (CONDENSED, SQUARE_BY_ROWS) else "F_CONTIGUOUS"
    return np.require(values, np.float64, [order] if layout == COORDINATES else [order, "ALIGNED"])


def coordinate_side(name, data, metric, purpose=_contract.FOR_SCORE):
    """Coordinates (NaN or -1e20 marks a missing one) with a metric code."""
    from .api import _as_matrix

    refuse_too_many(data, purpose)
    matrix, missing, index = _as_matrix(name, data)
    _matrix_hint(name, data, matrix)
    return Side(matrix, COORDINATES, matrix.shape[1], metric, missing, matrix.shape[0], index)


def _matrix_hint(name, data, matrix):
    """Warns when coordinates look like a square matrix of dissimilarities
    (the module's rule): a DataFrame whose columns are its index's labels,
    or a symmetric matrix with a zero diagonal."""
    import sys

    if matrix.shape[0] != matrix.shape[1]:
        return
    pd = sys.modules.get("pandas")
    labels_match = False
    if pd is not None and isinstance(data, pd.DataFrame):
        rows, columns = labels_of(data.index), labels_of(data.columns)
        labels_match = rows is not None and columns is not None and set(rows) == set(columns)
    if _contract.looks_like_matrix(matrix, labels_match):
        argument = "metric" if name == "reference" else "embedding_metric"
        why = "its columns are labelled with its rows' labels" if labels_match else \
            "square, symmetric, with a zero diagonal"
        warn(
            f"the {name} is read as {matrix.shape[0]} items of {matrix.shape[1]} coordinates, but it looks "
            f"like a matrix of dissimilarities ({why}): {argument}=\"precomputed\" reads it as one")


def prepare_sides(reference, embedding, metric, embedding_metric, purpose=_contract.FOR_SCORE):
    """(reference side, embedding side, complete, index) for a call.

    ``embedding_metric`` None means the reference's metric. The pandas index
    is the reference's, else the embedding's.
    """
    import sys

    pd = sys.modules.get("pandas")
    codes = []
    for argument, value in (("metric", metric), ("embedding_metric", embedding_metric)):
        codes.append(codes[0] if value is None else metric_code(argument, value))
    sides = []
    inherited = "" if embedding_metric is not None else \
        " (embedding_metric defaults to metric: give embedding_metric= for coordinates)"
    for name, data, code, hint in (("reference", reference, codes[0], ""),
                                   ("embedding", embedding, codes[1], inherited)):
        sides.append(precomputed_side(name, data, pd, hint, purpose) if code is None
                     else coordinate_side(name, data, code, purpose))
    x, y = sides
    if y.n != x.n:
        raise ValueError(f"reference has {x.n} items but embedding has {y.n}")
    complete = 0 if x.missing or y.missing else 1
    return x, y, complete, x.index if x.index is not None else y.index


def representation(structure, side):
    """The module's tovi_representation (a ctypes Structure class) for a side."""
    return structure(side.values.ctypes.data, side.layout, side.dim, side.metric)
