"""rank_error: argument checks and conversion in one place, then the call,
whole or split into ranges of items over threads."""
from __future__ import annotations

import ctypes
import dataclasses
import math
import numbers
import sys
from typing import TYPE_CHECKING, Any, Sequence, Union

import numpy as np

from . import _contract, _ext, _many, _module, _sides
from ._caller_warning import warn as _warn
from . import anndata as _anndata

if TYPE_CHECKING:  # pragma: no cover
    import pandas as pd
    from anndata import AnnData
    from numpy.typing import ArrayLike

#: What a representation may be: anything numpy reads as a matrix (or, with
#: ``metric="precomputed"``, a condensed vector), or a DataFrame.
Representation = Union["ArrayLike", "pd.DataFrame"]

_INT_MAX = 2**31 - 1


def __getattr__(name):
    """MISSING (the coordinate value that the module reads as missing) and
    DEFAULT_K (the neighbour count used when neither ``k`` nor ``fractions``
    is given, or n - 1 for fewer items), as the extension module states them."""
    if name == "MISSING":
        return _contract.missing_code()
    if name == "DEFAULT_K":
        return _contract.default_k()
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def fraction_for_count(k: int, n: int) -> float:
    """The fraction that selects exactly ``k`` of ``n`` items.

    The routine takes ``t = trunc(n * f)`` neighbours. ``k / n`` can round so
    that ``n * (k / n)`` lands just below ``k`` (``100 * (29 / 100)`` is
    28.999999999999996), so the fraction is stepped up to the next double
    until the product reaches ``k``. Every tovi host converts counts this way,
    so equal counts give equal fractions, and equal results, everywhere.

    Parameters
    ----------
    k : int
        The number of neighbours, 0 to ``n``.
    n : int
        The number of items, at least 1.

    Returns
    -------
    float
        The smallest double ``f`` at or above ``k / n`` with
        ``trunc(n * f) == k``.

    Raises
    ------
    TypeError
        When ``k`` or ``n`` is not a whole number.
    ValueError
        When ``n`` is below 1 or ``k`` lies outside 0 .. ``n``.

    Examples
    --------
    >>> import tovi
    >>> tovi.fraction_for_count(10, 100)
    0.1
    >>> tovi.fraction_for_count(29, 100) > 29 / 100
    True
    """
    for name, value in (("k", k), ("n", n)):
        if not _is_integer(value):
            raise TypeError(f"{name} must be a whole number, got {value!r}")
    if not 1 <= n <= _INT_MAX:
        raise ValueError(f"n must be a number of items from 1 to {_INT_MAX}, got {n}")
    if not 0 <= k <= n:
        raise ValueError(f"k must lie from 0 to n = {n}, got {k}")
    return _contract.count_to_fraction(int(k), int(n))


def _check_item_count(n, purpose=_contract.FOR_SCORE):
    """The items a purpose takes: at least 2 (3 for the quality measures),
    at most the ranking's limit (or the quality sums')."""
    least, most = _contract.min_items(purpose), _contract.max_items(purpose)
    quality = purpose == _contract.FOR_QUALITY
    if n < least:
        raise ValueError(f"the quality measures need at least {least} items, got {n}" if quality
                         else f"need at least {least} items, got {n}")
    if n > most:
        raise ValueError(f"at most {most} items keep the quality sums exact, got {n}" if quality
                         else f"at most {most} items (2**28 - 1) can be ranked, got {n}")


def _pandas():
    # A DataFrame can only exist if pandas is already imported, so looking it
    # up spares array users the cost of importing it.
    return sys.modules.get("pandas")


def _sparse_refusal(name, data):
    """A scipy sparse matrix or array is not coordinates as numpy sees it."""
    sparse = sys.modules.get("scipy.sparse")
    if sparse is None or not sparse.issparse(data):
        return None
    rows, cols = data.shape
    return TypeError(
        f"{name} is a scipy sparse matrix; tovi needs dense coordinates: pass {name}.toarray() "
        f"({rows} x {cols} doubles, {rows * cols * 8 / 2**20:.1f} MiB)")


def _warn_of_id_columns(name, frame, matrix):
    """The module's rules for columns of a DataFrame that look like item ids
    rather than coordinates: named like ids, or a first column of strictly
    increasing whole numbers. A warning: they are still scored as coordinates."""
    labels = list(frame.columns)
    for label in labels:
        if _contract.id_like_name(label):
            _warn(f"the {name}'s column {label!r} is named like item ids and is read as a coordinate: "
                  f"set_index({label!r}) makes it the items' labels, or drop it if it is no coordinate")
            return
    if labels and _contract.id_like_first_column(matrix[:, 0], matrix.shape[1]):
        _warn(f"the {name}'s first column {labels[0]!r} holds strictly increasing whole numbers, like item "
              f"ids, and is read as a coordinate: set_index({labels[0]!r}) makes it the items' labels, or "
              "drop it if it is no coordinate")


def _as_matrix(name, data):
    """Returns (column-major float64 matrix, has missing, pandas index or None)."""
    pd = _pandas()
    refusal = _sparse_refusal(name, data)
    if refusal is not None:
        raise refusal
    masked = None
    if isinstance(data, np.ma.MaskedArray):
        # Masked cells are missing, whatever value lies under the mask.
        masked = np.ma.getmaskarray(data)
        data = np.ma.getdata(data)
    if pd is not None and isinstance(data, pd.Series):
        raise ValueError(f"{name} must be 2-D (items x coordinates), got a Series")
    arr, index = _sides.numbers(name, data, pd, "coordinates")
    if arr.ndim != 2:
        raise ValueError(f"{name} must be 2-D (items x coordinates), got {arr.ndim}-D")
    if arr.shape[1] == 0:
        raise ValueError(f"{name} has no coordinates (shape {arr.shape})")
    if arr.shape[1] > _INT_MAX:
        raise ValueError(f"{name} has more than {_INT_MAX} coordinates")
    if arr.shape[0] > _contract.max_items():
        _check_item_count(arr.shape[0])
    matrix = _sides.column_major(arr)  # no copy when already so
    # One pass where every value is finite, as is usual.
    all_finite = bool(np.isfinite(matrix).all())
    nan = None
    if not all_finite:
        infinite = np.isinf(matrix)
        if infinite.any():
            item, coordinate = np.argwhere(infinite)[0]
            raise ValueError(f"{name} holds an infinite value (item {item}, coordinate {coordinate}, "
                             "both 0-based); mark a missing coordinate with NaN")
        nan = np.isnan(matrix)
    if masked is not None and masked.shape == matrix.shape:
        nan = masked if nan is None else nan | masked
    has_nan = nan is not None and bool(nan.any())
    if has_nan:
        if np.may_share_memory(matrix, arr):
            matrix = matrix.copy(order="F")  # the caller's data stay as they are
        matrix[nan] = _contract.missing_code()
    absent = matrix == _contract.missing_code()  # the module's test: within 1e-12, which is equality here
    has_missing = bool(absent.any())
    if has_missing:
        empty = absent.all(axis=1)
        if empty.any():
            item = int(np.argmax(empty))
            label = f" ({index[item]!r})" if index is not None else ""
            raise ValueError(f"{name} item {item}{label} has no coordinate present (all missing): "
                             "it has no dissimilarity to any item")
    if pd is not None and isinstance(data, pd.DataFrame):
        _warn_of_id_columns(name, data, matrix)
    return matrix, has_missing, index


def _is_integer(v):
    return isinstance(v, (numbers.Integral, np.integer)) and not isinstance(v, (bool, np.bool_))


def _is_real(v):
    return isinstance(v, (numbers.Real, np.floating, np.integer)) and not isinstance(v, (bool, np.bool_))


def _as_list(name, value):
    if isinstance(value, (str, bytes)):
        raise TypeError(f"{name} must be a number or a sequence of numbers, got {value!r}")
    if np.ndim(value) == 0:
        return [value.item() if isinstance(value, np.generic) else value]
    if np.ndim(value) > 1:
        raise ValueError(f"{name} must be a number or a flat sequence of numbers")
    values = list(np.asarray(value, dtype=object).ravel())
    if not values:
        raise ValueError(f"{name} is empty")
    return values


def _counts(name, k):
    """Whole numbers of neighbours, as ints."""
    counts = _as_list(name, k)
    for c in counts:
        if not _is_integer(c):
            raise TypeError(f"{name} takes whole numbers of neighbours, got {c!r}"
                            + ("; use fractions= for fractions" if name == "k" else ""))
    return [int(c) for c in counts]


def _refuse_sizes(n, neighbours, labels, purpose=_contract.FOR_SCORE, max_k=0, max_k_given=None):
    """The module's size check (1 .. n - 1 neighbours, or 1 .. n - 2 for the
    quality measures, each number once), in this package's words."""
    found = _contract.check_sizes(n, neighbours, purpose, max_k)
    if found is None:
        return
    largest = _contract.largest_k(n, purpose)
    label = labels[found.at] if found.at >= 0 else ""
    if found.name in ("size_none", "size_too_large"):
        if label.startswith("f="):
            product = n * float(label[2:])
            shown = int(product) if math.isfinite(product) else 0  # as the user would work it out
            raise ValueError(
                f"fraction {label[2:]} gives {shown} neighbours of {n} items; a fraction must give "
                f"1 to {largest} (n * f from 1 up to, not including, {largest + 1})")
        raise ValueError(f"{label} is out of range: with {n} items k runs from 1 to {largest}")
    if found.name == "size_repeated":
        # The same column twice, most likely a slip in the list.
        raise ValueError(f"sizes {labels[found.other]} and {label} both take {neighbours[found.at]} neighbours "
                         f"of {n} items: give each size once")
    if found.name == "max_k":
        raise ValueError(f"max_k={max_k_given} is out of range: with {n} items it runs from 1 to {largest}")
    raise ValueError(f"tovi: {found.text}")


def _sizes(n, k, fractions):
    """Returns (fractions for the routine, column labels)."""
    if k is not None and fractions is not None:
        raise TypeError("give k or fractions, not both")
    if fractions is None:
        counts = [_contract.default_k(n)] if k is None else _counts("k", k)
        labels = [f"k={c}" for c in counts]
        _refuse_sizes(n, counts, labels)
        return [_contract.count_to_fraction(c, n) for c in counts], labels
    out = []
    for f in _as_list("fractions", fractions):
        if not _is_real(f):
            raise TypeError(f"fractions must be real numbers, got {f!r}")
        out.append(float(f))
    labels = [f"f={f!r}" for f in out]
    # The same product and truncation the module makes.
    _refuse_sizes(n, [_contract.neighbours(f, n) for f in out], labels)
    return out, labels


def _switch(name, value, table):
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a string, one of {', '.join(map(repr, table))}; got {value!r}")
    if value not in table:
        raise ValueError(f"unknown {name} {value!r}; choose one of {', '.join(map(repr, table))}")
    return table[value]


def available_cores() -> int:
    """The number of cores this process may run on (what ``n_jobs=-1`` uses).

    The extension module counts the cores of the process's CPU affinity
    mask, so a job confined to some cores (``taskset``, a container's
    cpuset, a batch scheduler) gets the number it may use, not the
    machine's.

    Returns
    -------
    int
        At least 1.

    Raises
    ------
    ImportError
        If the extension module tovi_ext.so cannot be found or loaded.

    Examples
    --------
    >>> import tovi
    >>> tovi.available_cores() >= 1
    True
    """
    return _contract.usable_cores()


def _thread_count(n_jobs, usable, n):
    """The threads for n_jobs, by the module's rule (scikit-learn's
    convention: a positive count that many, -1 every usable core, -k all
    but k - 1, capped at the usable cores and at the items); None is 1 and
    0 is refused here."""
    if _check_jobs(n_jobs) is None:
        return 1
    return _contract.thread_count(max(-2**62, min(int(n_jobs), 2**62)), usable, n)


def _check_jobs(n_jobs):
    """Checks n_jobs before the data are looked at; the count comes later."""
    if n_jobs is not None and not _is_integer(n_jobs):
        raise TypeError(f"n_jobs must be a whole number of threads, -1 or None, got {n_jobs!r}")
    if n_jobs == 0:
        raise ValueError("n_jobs=0 is out of range: give 1 or more threads, -1 for every core, "
                         "or -k for all but k - 1")
    return n_jobs


class _Prepared:
    """A checked call: the routine's arguments, and how to label its result."""

    def __init__(self, x, y, fracs, labels, metric, nbhd, complete, index, layout=None):
        """x, y: the sides' values; layout: ((layout, dim, metric) of x, of y),
        by default coordinates with ``metric`` on both sides."""
        c_int = ctypes.c_int
        if layout is None:
            layout = ((_sides.COORDINATES, x.shape[1], metric), (_sides.COORDINATES, y.shape[1], metric))
        self.layout = layout
        self.n = _sides.items_of(x, layout[0][0])
        self.x, self.y = x, y
        self.frac = np.array(fracs, dtype=np.float64)
        self.labels, self.index = labels, index
        self.nitem, self.xdim, self.ydim = c_int(self.n), c_int(layout[0][1]), c_int(layout[1][1])
        self.nfrac, self.metric, self.nbhd = c_int(len(fracs)), c_int(layout[0][2]), c_int(nbhd)
        self.complete = c_int(complete)

    def finish(self, score, positions=None):
        """The result as returned: a DataFrame with the items' labels where there are labels."""
        if self.index is None:
            return score
        index = self.index if positions is None else self.index[positions]
        return _pandas().DataFrame(score, index=index, columns=self.labels)



def _boolean_mask(call, items):
    """``items`` as a mask of n booleans (numpy or pandas, as ``frame[mask]``
    reads it), or None when ``items`` is no mask. A pandas Series is matched
    by its index to the items' labels where there are labels."""
    if isinstance(items, (str, bytes)) or np.ndim(items) != 1:
        return None
    dtype = getattr(items, "dtype", None)
    if dtype is None:
        values = list(items)
        if not values or not all(isinstance(v, (bool, np.bool_)) for v in values):
            return None
        mask = np.asarray(values, dtype=bool)
    else:
        if str(dtype) not in ("bool", "boolean"):
            return None
        if hasattr(items, "index"):
            items = _mask_in_item_order(call, items)
        if hasattr(items, "isna") and items.isna().any():
            raise ValueError("items is a boolean mask with missing values: each item needs True or False")
        mask = np.asarray(items, dtype=bool)
    if len(mask) != call.n:
        raise ValueError(f"items is a boolean mask of {len(mask)} entries, but there are {call.n} items: "
                         "a mask needs one entry per item")
    return mask


def _mask_in_item_order(call, series):
    """A boolean Series in the items' order: as it is when its index is the
    items' labels, reordered when it holds them in another order (as pandas
    aligns a mask), by position when its index is the default range."""
    index = series.index
    if call.index is not None and index.equals(call.index):
        return series
    if (call.index is not None and len(index) == call.n and index.is_unique and call.index.is_unique
            and set(index) == set(call.index)):
        return series.reindex(call.index)
    if np.array_equal(np.asarray(index), np.arange(len(index))):
        return series
    raise ValueError("items is a boolean Series whose index is not the items' labels"
                     + ("" if call.index is not None else " (the data have none)")
                     + ": index it like the data, or give a plain mask")


def _item_positions(call, items):
    """0-based positions of the chosen items (an int array), or None for every item.

    With a DataFrame the items are labels of its index (the reference's, else
    the embedding's); otherwise they are positions 0 .. n_items - 1. Any
    order; each item at most once.
    """
    if items is None:
        return None
    mask = _boolean_mask(call, items)
    if mask is not None:
        return np.flatnonzero(mask).astype(np.int64)
    if call.index is not None:
        labels = list(items) if not isinstance(items, (str, bytes)) and np.ndim(items) == 1 else None
        if labels is None:
            raise TypeError(f"items must be a sequence of index labels, got {items!r}")
        if not call.index.is_unique:
            raise ValueError("items are chosen by index label, but the index has repeated labels")
        positions = call.index.get_indexer(labels)
        if (positions < 0).any():
            missing = labels[int(np.flatnonzero(positions < 0)[0])]
            raise KeyError(f"item {missing!r} is not in the index")
    else:
        arr = np.asarray(items)
        if arr.ndim != 1:
            raise ValueError(f"items must be a 1-D sequence of positions, got {arr.ndim}-D")
        if arr.size and arr.dtype.kind not in "iu":
            raise TypeError(f"items must be whole-number positions, got dtype {arr.dtype}")
        positions = arr.astype(np.int64)
        bad = (positions < 0) | (positions >= call.n)
        if bad.any():
            raise ValueError(f"item position {int(positions[bad][0])} is out of range 0 .. {call.n - 1}")
    positions = np.asarray(positions, dtype=np.int64)
    unique, counts = np.unique(positions, return_counts=True)
    if (counts > 1).any():
        first = int(unique[counts > 1][0])
        named = call.index[first] if call.index is not None else first
        raise ValueError(f"item {named!r} is listed more than once")
    return positions


def range_start(nitem, pieces, p):
    """First item of piece p of ``pieces`` contiguous ranges of 0 .. nitem.

    The module's rule (tovi_range_start), so that every host splits alike
    (any split gives the same bits; one rule keeps the pieces the same).
    """
    return _contract.range_start(nitem, pieces, p)


def _labels(index):
    """The item labels of a pandas index, or None for the default 0 .. n-1,
    which only numbers the rows."""
    return _sides.labels_of(index)


_SIDES = ("reference", "embedding")


def _pairing(x_labels, y_labels, align):
    """The module's pairing rule in this package's words: True when the rows
    are matched by label; else they pair by position, with a warning where
    one side has labels; align=True with a side without labels is refused."""
    how, unnamed = _contract.pairing(x_labels is not None, y_labels is not None, align)
    if how == _contract.PAIR_BY_NAME:
        return True
    if how == _contract.PAIR_REFUSED:
        which = "neither the reference nor the embedding has item labels" if unnamed == 2 else \
            f"the {_SIDES[unnamed]} has no item labels"
        raise ValueError(
            f"align=True matches rows by label, but {which} (an array, or a DataFrame with the "
            "default RangeIndex, has none): give both sides labels (a DataFrame index), or leave out "
            "align=True to pair rows by position")
    if how == _contract.PAIR_BY_POSITION_WARNED:
        other = _SIDES[unnamed]
        _warn(
            f"the {_SIDES[1 - unnamed]} has item labels and the {other} has none: their rows are paired by "
            f"position, row i with row i (give the {other} the same labels, a DataFrame index, to match them "
            "by label)")
    return False


def _label_order(x_index, y_index, align):
    """Rows are paired by label where both sides have labels: the same ones
    in another order are refused (align=True puts the embedding into the
    reference's order); a label that the reference lacks, or one given
    twice, is refused naming it. Returns the embedding's rows in the
    reference's order, or None when they are in it already (or paired by
    position: _pairing)."""
    x_labels, y_labels = _labels(x_index), _labels(y_index)
    if not _pairing(x_labels, y_labels, align) or x_labels.equals(y_labels):
        return None
    for name, labels in (("reference", x_labels), ("embedding", y_labels)):
        repeated = labels[labels.duplicated()]
        if len(repeated):
            raise ValueError(f"the {name}'s index holds the label {repeated[0]!r} twice: items "
                             "matched by label need distinct labels (reset_index() pairs rows by position)")
    where = x_labels.get_indexer(y_labels)
    if (where < 0).any():
        raise ValueError(f"the embedding's item {y_labels[int(np.argmax(where < 0))]!r} is not in the "
                         "reference's index")
    if not align:
        first = int(np.argmax(np.asarray(x_labels) != np.asarray(y_labels)))
        raise ValueError(
            f"the embedding holds the reference's items in another order (row {first} is "
            f"{y_labels[first]!r}, where the reference has {x_labels[first]!r}); align=True puts "
            "its rows into the reference's order")
    return y_labels.get_indexer(x_labels)


def _match_items(x_index, y_index, y, align):
    """The embedding's coordinates y, in the reference's order of labels."""
    order = _label_order(x_index, y_index, align)
    return y if order is None else np.asfortranarray(y[order])


def _match_sides(x, y, align):
    """The embedding's side in the reference's order of labels: its rows, and
    for a square matrix of dissimilarities its columns too."""
    order = _label_order(x.index, y.index, align)
    if order is None:
        return y
    if y.precomputed:
        values, layout = np.ascontiguousarray(y.values[np.ix_(order, order)]), _sides.SQUARE_BY_ROWS
    else:
        values, layout = np.asfortranarray(y.values[order]), y.layout
    return dataclasses.replace(y, values=values, layout=layout, index=x.index)


def _check_request(x, y, complete, sizes, positions=None, purpose=_contract.FOR_SCORE, nbhd=None, max_k=0):
    """The module's check of the whole request (sides, metric against missing
    values, sizes, items), in this package's words for what a user can cause."""
    listed = None if positions is None else np.ascontiguousarray(positions, dtype=np.intc)
    q = _ext.request(x.n, ((x.values, (x.layout, x.dim, x.metric)), (y.values, (y.layout, y.dim, y.metric))),
                     complete, listed, 1)
    if nbhd is None:
        nbhd = _contract.neighbourhood_codes()["near"]
    found = _contract.check_request(q, sizes, purpose, nbhd, max_k)
    if found is None:
        return
    if found.name == "missing_metric":
        argument = "metric" if found.at == 0 else "embedding_metric"
        holder = "reference" if x.missing else "embedding"
        raise ValueError(
            f"{argument}='inner' cannot take the missing values of the {holder}: with missing values "
            f"rows are compared by correlation; fill them in, or choose {argument}='correlation' or "
            "'euclidean'")
    if found.name == "no_items":
        raise ValueError("items is empty: list at least one item, or give items=None for every item")
    raise ValueError(f"tovi: {found.text}")


def _check_metric(x, y, complete):
    """Warns of what a metric takes badly (what it cannot take the module's
    request check refuses)."""
    for name, argument, side in (("reference", "metric", x), ("embedding", "embedding_metric", y)):
        if side.precomputed:
            continue
        kind = _contract.metric_degenerate(side.metric, side.dim)
        over = f"correlation over the {side.dim} coordinate{'' if side.dim == 1 else 's'} of the {name}"
        if kind == _contract.METRIC_UNDEFINED:
            _warn(f"{over} is undefined: a row of 1 coordinate has no spread, so every dissimilarity is "
                  f"NaN and the ranks are the sort's order alone; {argument}='euclidean' compares them by "
                  "distance")
        elif kind == _contract.METRIC_SIGN_ONLY:
            _warn(f"{over} says little: any two rows of {side.dim} coordinates correlate at +1 or -1, so "
                  f"ties are broken by rounding; {argument}='euclidean' compares them by distance")


def _prepare(reference, embedding, k, fractions, metric, neighbours, embedding_metric=None, align=False):
    x, y, complete, index = _sides.prepare_sides(reference, embedding, metric, embedding_metric)
    n = x.n
    _check_item_count(n)
    nbhd_code = _switch("neighbours", neighbours, _contract.neighbourhood_codes())
    fracs, labels = _sizes(n, k, fractions)
    y = _match_sides(x, y, align)
    _check_request(x, y, complete, [_contract.neighbours(f, n) for f in fracs], nbhd=nbhd_code)
    _check_metric(x, y, complete)
    layout = ((x.layout, x.dim, x.metric), (y.layout, y.dim, y.metric))
    call = _Prepared(x.values, y.values, fracs, labels, x.metric, nbhd_code, complete, index, layout)
    call.sides = (x, y)
    return call


def _two_sides(call, data, embedding, reference):
    """(reference, embedding) of a call on matrices: the reference given
    first or as ``reference=``, not both; both needed."""
    if data is None:
        data = reference
    elif reference is not None:
        raise TypeError(f"{call}() got the reference twice: as its first argument and as reference= "
                        "(reference= names an .obsm key only when the first argument is an AnnData)")
    if data is None or embedding is None:
        raise TypeError(f"{call}() needs a reference and an embedding: {call}(reference, embedding, ...)")
    if isinstance(embedding, str) or isinstance(data, str):
        raise TypeError(f"{call}() takes representations by name (an .obsm key) only from an AnnData; "
                        "with matrices, give the matrices")
    return data, embedding


def rank_error(data: Representation | AnnData | None = None, /, embedding: Representation | str | None = None, *,
               reference: Representation | str | None = None, k: int | Sequence[int] | None = None,
               fractions: float | Sequence[float] | None = None, metric: str = "euclidean",
               neighbours: str = "near", n_jobs: int | None = 1, items: Sequence[Any] | None = None,
               progress: bool = False, embedding_metric: str | None = None, align: bool = False,
               key_added: str | None = _anndata.KEY) -> np.ndarray | pd.DataFrame:
    r"""Score, item by item, how well ``embedding`` keeps the neighbourhoods of ``reference``.

    For every item j both representations rank all n items by their
    dissimilarity to j (rank 1 is the nearest, normally j itself). For a
    neighbourhood of t items the score is

    .. math::

        s(j, t) = \frac{1}{|S|} \sum_{i \in S} |r^X_j(i) - r^Y_j(i)|

    where :math:`r^X_j(i)` and :math:`r^Y_j(i)` are the ranks of item i as
    seen from j in ``reference`` and in ``embedding``, and S holds the items
    that lie in the chosen neighbourhood of j in at least one of the two.
    0 means the neighbourhood is kept exactly; larger means it is reordered
    more.

    Parameters
    ----------
    data : array_like, pandas.DataFrame or anndata.AnnData
        The reference (what ``reference`` describes), given first; or an
        AnnData that holds both representations, which ``embedding`` and
        ``reference`` then name, and into which the scores are written
        (see ``key_added``).
    embedding : array_like, pandas.DataFrame, str, dict or list
        The representation to judge, as ``reference``; with an AnnData the
        key of ``.obsm`` that holds it (e.g. ``"X_umap"``). A dict (name ->
        embedding) or a list of arrays or DataFrames scores several
        embeddings against the reference in one pass of the module, and
        returns a dict (or list) of their results, each that of its own
        call to the bit; ``embedding_metric`` may then be a dict or list of
        one metric per embedding.
    reference : array_like, pandas.DataFrame or str, optional
        The reference, when not given first. With an AnnData the key of
        ``.obsm`` that holds it (e.g. ``"X_pca"``), or ``"X"`` (the default)
        for ``.X``, dense or sparse: a sparse ``.X`` is made dense once the
        memory it needs is known to be free, else refused naming it. The two
        representations, one row per item, each with its own number
        of columns (at least one) and the same number of items (at least
        two). NaN, -1e20 or a masked cell of a masked array marks a missing
        coordinate; dissimilarities are then taken over the coordinates that
        both items have. Every item needs one coordinate present; infinite
        coordinates are refused. When both are DataFrames whose indexes are
        not the default 0 .. n-1, rows are matched by label (see ``align``).
        With the metric "precomputed", that side is instead a matrix of
        dissimilarities: square, shape (n_items, n_items), row i holding
        item i's dissimilarity to every item (it need not be symmetric; the
        diagonal is used as given; C or Fortran order, read without a copy
        when float64), or condensed, a vector of n_items (n_items - 1) / 2
        values in the order of ``scipy.spatial.distance.pdist`` (the
        diagonal is then 0). Every entry must be a finite number: NaN,
        infinite and masked entries and -1e20 are refused, naming the
        first by its row and column. A DataFrame column named like item
        ids ("id", "cell_id", "Unnamed: 0", ...) or a first column of
        strictly increasing whole numbers is scored as a coordinate, with a
        warning.
    k : int or sequence of int, optional
        Neighbourhood sizes as counts, 1 to n_items - 1. A count k becomes
        the fraction ``f = k / n_items``, stepped up to the next double while
        ``n_items * f < k`` (see :func:`fraction_for_count`). When neither
        ``k`` nor ``fractions`` is given, ``k=min(10, n_items - 1)`` is used.
        Two sizes that take the same number of neighbours are refused.
    fractions : float or sequence of float, optional
        Neighbourhood sizes as fractions of n_items, passed unchanged; the
        size is ``t = trunc(n_items * f)``, which must lie from 1 to
        n_items - 1. Give ``k`` or ``fractions``, not both.
    metric : {"euclidean", "sqeuclidean", "correlation", "inner", "cosine", "manhattan", "chebyshev", "precomputed"}
        The reference's dissimilarity. "euclidean" and "sqeuclidean" both
        rank by the squared distance (the ranks are the same);
        "correlation" uses minus the Pearson correlation of the rows (with a
        warning for a representation of 2 coordinates or fewer, where any
        two rows correlate at +-1); "inner" minus their inner product, which
        cannot take missing values; "cosine" 1 - the cosine of the
        angle between the rows (as scipy and scikit-learn define it);
        "manhattan" the city-block distance; "chebyshev" the largest
        difference of one coordinate; "precomputed" takes the
        dissimilarities as given (see above).
    embedding_metric : str, optional
        The embedding's, from the same names; by default ``metric``.
    neighbours : {"near", "far", "both"}
        Which items count: the t nearest (j excluded), the t farthest, or
        either.
    n_jobs : int or None, default 1
        Threads to score on, as scikit-learn reads it: None or 1 is one
        thread; -1 means every available core, -k all but k - 1; 0 is
        refused. The count is capped at the available cores and at the
        items, and the threads run in one call of ``tovi_score``
        (tovi_ext.so). The result is the same to the bit for every
        ``n_jobs``. The threads share one copy of both matrices and take the
        items a few at a time, so that a slower core does fewer.
    items : sequence, optional
        Score only these items, each against all n_items in the original
        order, with the bits of the full result for their rows: positions
        0 .. n_items - 1, or, when ``reference`` or ``embedding`` is a
        DataFrame, labels of its index. Any order, each at most once; the
        result has one row per listed item, in the order given. A boolean
        mask (numpy array, pandas Series or list of n booleans) selects the
        items where it is True, in their order; a mask of another length is
        refused.
    progress : bool, default False
        Show items done, rate and time left while the call runs (with tqdm
        when it is installed, else one line on standard error).
    align : bool, default False
        When both inputs carry item labels (DataFrames whose indexes are not
        the default ``RangeIndex`` in order; a shuffled frame's index is
        labels), the embedding's labels must be the reference's; in another
        order they are refused, unless ``align=True``, which puts the
        embedding's rows (and a matrix's columns) into the reference's
        order. When only one side has labels, rows are paired by position
        with a warning, and ``align=True`` is refused; without labels on
        either side they pair by position. A DataFrame given as a matrix of
        dissimilarities has its columns matched to its index by label.
    key_added : str or None, default "tovi"
        With an AnnData, where the results go, as scanpy's tools put theirs:
        the scores as ``.obs`` columns ``{key_added}_rank_error_k10`` (or
        ``_f0.05``; NaN for items not scored), and in
        ``.uns[key_added]["rank_error"]`` the call's parameters
        (``"params"``), the columns' names, and the curve: each size
        (``"sizes"``) with its mean score (``"mean"``). None writes
        nothing. Ignored for matrices.

    Returns
    -------
    numpy.ndarray or pandas.DataFrame, shape (n_items, n_sizes), float64
        Column c holds the scores for the c-th size. When ``reference`` or
        ``embedding`` is a DataFrame, or ``data`` an AnnData, the result is
        a DataFrame with the reference's index (else the embedding's; the
        ``obs_names`` of an AnnData) and columns labelled ``k=10`` for
        counts or ``f=0.05`` for fractions.

    Raises
    ------
    TypeError, ValueError
        For any argument the routine could not score, before it is called.
    KeyError
        With an AnnData, for an ``embedding`` or ``reference`` that is not
        a key of ``.obsm`` (nor ``"X"``); the message lists the keys.
    MemoryError
        When the module could not get working memory for the call, or a
        sparse ``.X`` would not fit in memory as dense doubles.
    KeyboardInterrupt
        On Ctrl-C during the call, within about a second; the module's threads
        stop.
    ImportError
        If tovi_ext.so cannot be found or loaded (the message lists where it
        was looked for): every call is checked by its rules and runs in it.

    Notes
    -----
    The routine runs with the GIL released: scoring several embeddings in
    threads uses several cores, and so does one call with ``n_jobs``. Results
    are exact and reproducible to the bit; equal dissimilarities still get
    distinct ranks in a fixed order.

    Examples
    --------
    >>> import numpy as np, tovi
    >>> rng = np.random.default_rng(0)
    >>> data = rng.normal(size=(100, 10))
    >>> s = tovi.rank_error(data, data[:, :2], k=[5, 20])
    >>> s.shape
    (100, 2)
    >>> bool((tovi.rank_error(data, data, k=5) == 0).all())
    True

    With an AnnData (items matched by ``obs_names``), the scores are also
    written into the object:

    >>> import anndata
    >>> cells = anndata.AnnData(data)
    >>> cells.obsm["X_flat"] = data[:, :2]
    >>> s = tovi.rank_error(cells, embedding="X_flat", reference="X", k=5)
    >>> list(cells.obs.columns)
    ['tovi_rank_error_k5']
    """
    options = dict(k=k, fractions=fractions, metric=metric, neighbours=neighbours, n_jobs=n_jobs, items=items,
                   progress=progress, embedding_metric=embedding_metric, align=align)
    if _anndata.is_anndata(data):
        return _anndata.rank_error(data, rank_error, embedding=embedding,
                                   reference="X" if reference is None else reference,
                                   key_added=key_added, options=options)
    reference, embedding = _two_sides("rank_error", data, embedding, reference)
    if _many.several(embedding):
        return _many.rank_error(reference, embedding, k=k, fractions=fractions, metric=metric, neighbours=neighbours,
                                n_jobs=n_jobs, items=items, progress=progress, embedding_metric=embedding_metric,
                                align=align)
    _check_jobs(n_jobs)
    call = _prepare(reference, embedding, k, fractions, metric, neighbours, embedding_metric, align)
    positions = _item_positions(call, items)
    if positions is not None:
        _check_request(*call.sides, call.complete.value, [_contract.neighbours(f, call.n) for f in call.frac],
                       positions, nbhd=call.nbhd.value)
    jobs = _thread_count(n_jobs, available_cores(), max(call.n if positions is None else len(positions), 1))
    return call.finish(_ext.score(call, positions, jobs, bool(progress)), positions)
