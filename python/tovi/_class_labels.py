"""Class labels for the neighbourhood hit: a host's labels turned into the
module's class codes (0 or more, TOVI_NO_LABEL for none), in the items'
order, with the module's count of labelled items."""
import ctypes

import numpy as np

from . import _module
from ._caller_warning import warn

#: The class code of an item without a label (TOVI_NO_LABEL).
NO_LABEL = -1


class ClassLabels(ctypes.Structure):
    """tovi_class_labels: the codes in, the counts and per-item shares out."""
    _fields_ = [("codes", ctypes.c_void_p), ("hits", ctypes.c_void_p), ("per_item", ctypes.c_void_p)]


def labelled_items(codes, module=None):
    """The module's count of labelled items among the codes (-1 for a bad code)."""
    _, lib = _module.ext_module(module)
    routine = lib.tovi_labelled_items
    routine.restype, routine.argtypes = ctypes.c_longlong, [ctypes.c_longlong, ctypes.c_void_p]
    codes = np.ascontiguousarray(codes, dtype=np.intc)
    return int(routine(len(codes), codes.ctypes.data))


def class_codes(labels, n, index):
    """The items' class codes from ``labels``: an array or list of n (by
    position), or a pandas Series, matched by label when both it and the
    items (``index``) carry labels, else by position. Categorical, strings,
    numbers or objects; NaN, None and pandas' NA mean no label. Refuses
    labels that label no item, and warns how many items have none."""
    import pandas as pd
    from .api import _labels

    if isinstance(labels, pd.DataFrame):
        raise TypeError("labels must be one column of class labels (a Series, an array or a list), "
                        "not a DataFrame")
    if isinstance(labels, pd.Series):
        series = labels
    else:
        values = labels if isinstance(labels, (pd.Categorical, pd.Index)) else np.asarray(labels, dtype=object)
        if np.ndim(values) != 1:
            raise ValueError(f"labels must be one label per item (1-D), got {np.ndim(values)}-D")
        series = pd.Series(values)
    items, given = _labels(index), _labels(series.index)
    if items is not None and given is not None:
        if given.duplicated().any():
            raise ValueError(f"labels holds the item {given[given.duplicated()][0]!r} twice: items matched by "
                             "label need distinct labels")
        where = items.get_indexer(given)
        if (where < 0).any():
            raise ValueError(f"labels names the item {given[int(np.argmax(where < 0))]!r}, which is not "
                             "among the items")
        if len(given) != len(items):
            lacking = items[given.get_indexer(items) < 0]
            raise ValueError(f"labels has no entry for the item {lacking[0]!r}: give every item one "
                             "(NaN or None for an item without a label)")
        series = series.reindex(items)
    elif len(series) != n:
        raise ValueError(f"labels has {len(series)} entries for {n} items: give one per item, in the "
                         "items' order (NaN or None for an item without a label)")
    codes, _ = pd.factorize(series.array, use_na_sentinel=True)
    codes = np.ascontiguousarray(codes, dtype=np.intc)
    labelled = labelled_items(codes)
    if labelled == 0:
        raise ValueError("labels: no item has a label, so there is no neighbourhood hit to count")
    if labelled < n:
        warn(f"{n - labelled} of {n} items have no label: the neighbourhood hit leaves them out "
                      "(they count as no one's hit, and their own hits are NaN)")
    return codes, labelled


def labelled_routine(module=None):
    """tovi_quality_labelled of the extension module, declared."""
    from ._module import Request

    _, lib = _module.ext_module(module)
    routine = lib.tovi_quality_labelled
    routine.argtypes = [ctypes.POINTER(Request), ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p,
                        ctypes.c_void_p, ctypes.POINTER(ClassLabels)]
    routine.restype = ctypes.c_int
    return routine


def hit_curves(labelled, max_k, hits, module=None):
    """The two hit curves (max_k x 2, embedding then reference) from the counts."""
    _, lib = _module.ext_module(module)
    routine = lib.tovi_hit_curves
    routine.restype = ctypes.c_int
    routine.argtypes = [ctypes.c_longlong, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p]
    hits = np.ascontiguousarray(hits, dtype=np.int64)
    curves = np.zeros((max_k, 2), dtype=np.float64, order="F")
    if routine(labelled, max_k, hits.ctypes.data, curves.ctypes.data) != _module.OK:
        raise RuntimeError("tovi_hit_curves refused its counts")
    return curves
