"""shepard: how the dissimilarities of an embedding follow those of its
reference, pair by pair: normalized stress, its value after the best scale,
Pearson's r and Spearman's rho, and the Shepard diagram as a 2-D histogram,
from the extension module's tovi_shepard."""
import ctypes
import threading
import warnings

import numpy as np

from . import _contract, _module, _sides
from ._ext import run_watched
from .api import _check_item_count, _check_jobs, _check_request, _is_integer, _match_sides, _thread_count, \
    available_cores

#: The bins per axis of the histogram that :meth:`Shepard.plot` draws.
BINS = 100


class _Figures(ctypes.Structure):
    """tovi_shepard_figures (tovi_ext.h)."""
    _fields_ = [("normalized_stress", ctypes.c_double), ("scale_normalized_stress", ctypes.c_double),
                ("scale", ctypes.c_double), ("pearson_r", ctypes.c_double), ("spearman_rho", ctypes.c_double),
                ("pairs", ctypes.c_longlong), ("left_out", ctypes.c_longlong),
                ("spearman_pairs", ctypes.c_longlong), ("spearman_sampled", ctypes.c_int),
                ("x_low", ctypes.c_double), ("x_high", ctypes.c_double),
                ("y_low", ctypes.c_double), ("y_high", ctypes.c_double)]


_routine_cache = {}
_routine_lock = threading.Lock()


def _routines(explicit=None):
    """(tovi_shepard, default max_pairs, most max_pairs) of the extension module."""
    key = None if explicit is None else str(explicit)
    with _routine_lock:
        if key not in _routine_cache:
            _, lib = _module.ext_module(explicit)
            entry = lib.tovi_shepard
            entry.argtypes = [ctypes.POINTER(_module.Request), ctypes.c_longlong, ctypes.c_ulonglong, ctypes.c_int,
                              ctypes.c_void_p, ctypes.POINTER(_Figures)]
            entry.restype = ctypes.c_int
            for name in ("tovi_shepard_default_max_pairs", "tovi_shepard_most_pairs"):
                getattr(lib, name).restype = ctypes.c_longlong
            _routine_cache[key] = (entry, lib.tovi_shepard_default_max_pairs(), lib.tovi_shepard_most_pairs())
        return _routine_cache[key]


#: The figures of :class:`Shepard`, in the order ``figures`` lists them.
FIGURES = ("normalized_stress", "scale_normalized_stress", "pearson_r", "spearman_rho")


class Shepard:
    """The Shepard diagram of an embedding against its reference.

    Over the pairs i < j, with d_X and d_Y the two sides' dissimilarities:

    Attributes
    ----------
    normalized_stress : float
        ``sum (d_X - d_Y)^2 / sum d_X^2`` over all pairs.
    scale_normalized_stress : float
        The same with d_Y scaled by ``scale``, the best scale.
    scale : float
        ``sum d_X d_Y / sum d_Y^2``: the slope of the fitted line d_X = scale d_Y.
    pearson_r : float
        Pearson's r of d_X and d_Y over all pairs.
    spearman_rho : float
        Spearman's rho (tied values take their mean rank) over all pairs, or
        over a sample of about ``max_pairs`` of them (``spearman_sampled``).
    pairs, left_out, spearman_pairs : int
        The pairs of the figures, the pairs left out because a dissimilarity
        was NaN or infinite, and the pairs rho was computed over.
    spearman_sampled : bool
    histogram : numpy.ndarray, shape (bins, bins), int64
        The exact count of pairs in each cell: ``histogram[a, b]`` for d_X in
        bin a of ``x_edges`` and d_Y in bin b of ``y_edges``.
    x_edges, y_edges : numpy.ndarray
        The bins' edges over the range of each side's values.
    n : int
        The number of items.
    """

    def __init__(self, figures, histogram, n):
        for name, _ in _Figures._fields_:
            setattr(self, name, getattr(figures, name))
        self.pairs, self.left_out, self.spearman_pairs = int(self.pairs), int(self.left_out), int(self.spearman_pairs)
        self.spearman_sampled = bool(self.spearman_sampled)
        self.histogram, self.n = histogram, n
        bins = histogram.shape[0]
        self.x_edges = np.linspace(self.x_low, self.x_high, bins + 1)
        self.y_edges = np.linspace(self.y_low, self.y_high, bins + 1)

    @property
    def figures(self):
        """The four figures as a dict."""
        return {name: getattr(self, name) for name in FIGURES}

    def __repr__(self):
        sample = f" of {self.spearman_pairs} sampled pairs" if self.spearman_sampled else ""
        return (f"<tovi.Shepard n={self.n} pairs={self.pairs} normalized_stress={self.normalized_stress:.4g} "
                f"scale_normalized_stress={self.scale_normalized_stress:.4g} pearson_r={self.pearson_r:.4f} "
                f"spearman_rho={self.spearman_rho:.4f}{sample}>")

    def plot(self, ax=None, cmap="viridis"):
        """The Shepard diagram: the density of the pairs over (d_X, d_Y) as a
        2-D histogram (on a log colour scale), with the fitted line
        d_Y = d_X / scale; returns the axes."""
        from .shepard_plot import plot_shepard

        return plot_shepard(self, ax=ax, cmap=cmap)


def _check_pairs(max_pairs, most):
    if not _is_integer(max_pairs) or isinstance(max_pairs, bool):
        raise TypeError(f"max_pairs must be a whole number of pairs, got {max_pairs!r}")
    if not 0 <= int(max_pairs) <= most:
        raise ValueError(f"max_pairs must be 0 .. {most} (0 skips Spearman's rho), got {max_pairs}")


def _check_seed(seed):
    if not _is_integer(seed) or isinstance(seed, bool):
        raise TypeError(f"seed must be a whole number, got {seed!r}")
    if not 0 <= int(seed) < 2 ** 64:
        raise ValueError(f"seed must be 0 .. 2^64 - 1, got {seed}")


def shepard(reference, embedding, *, metric="euclidean", embedding_metric=None, max_pairs=None, seed=0,
            n_jobs=1, align=False, bins=BINS, progress=False, module=None):
    r"""The Shepard diagram's figures of ``embedding`` against ``reference``.

    Over the pairs i < j of the n items, with :math:`d_X` and :math:`d_Y`
    the two sides' dissimilarities (for coordinates the metric's:
    "euclidean" is the distance itself, not its square, and "correlation"
    is 1 - r; for a matrix its entries, row i's entry j for each pair):

    - normalized stress :math:`\sum (d_X - d_Y)^2 / \sum d_X^2`;
    - the same after the best scaling of :math:`d_Y`, by
      :math:`\alpha = \sum d_X d_Y / \sum d_Y^2` (``scale``);
    - Pearson's r and Spearman's rho of :math:`d_X` and :math:`d_Y` (tied
      values taking their mean rank, as ``scipy.stats.spearmanr``).

    All figures but rho come from one pass over all pairs in O(n) memory.
    rho takes all pairs when there are at most ``max_pairs``, else a sample
    of about ``max_pairs`` pairs, each pair drawn by itself with the same
    chance from ``seed`` (the same pairs in every host), 16 bytes a pair.
    A pair with a NaN or infinite dissimilarity is left out (and counted
    in ``left_out``, with a warning).

    Parameters
    ----------
    reference, embedding : array_like or pandas.DataFrame
        As for :func:`rank_error`, with at least 2 items: coordinates, or
        with ``metric="precomputed"`` a matrix of dissimilarities.
    metric, embedding_metric : str
        As for :func:`rank_error`; ``embedding_metric`` defaults to ``metric``.
    max_pairs : int, optional
        The most pairs Spearman's rho reads in full (default 50 000 000; 0
        skips it).
    seed : int, default 0
        Which pairs the sample holds, when there is one.
    n_jobs : int or None, default 1
        Threads, as for :func:`rank_error`; the result is the same to the
        bit for every ``n_jobs``.
    align : bool, default False
        As for :func:`rank_error`: labelled rows are matched by label.
    bins : int, default 100
        Bins per axis of the histogram (1 .. 1024; 0 for none, which saves
        the second pass over the pairs).
    progress : bool, default False
        Show the rows done (once per pass), rate and time left while the
        call runs, as :func:`rank_error` does.

    Returns
    -------
    Shepard

    Examples
    --------
    >>> import numpy as np, tovi
    >>> data = np.random.default_rng(0).normal(size=(200, 10))
    >>> s = tovi.shepard(data, data[:, :2])
    >>> 0 < s.spearman_rho < 1
    True
    >>> tovi.shepard(data, 2 * data).scale_normalized_stress < 1e-12
    True
    """
    _check_jobs(n_jobs)
    entry, default_pairs, most = _routines(module)
    max_pairs = default_pairs if max_pairs is None else max_pairs
    _check_pairs(max_pairs, most)
    _check_seed(seed)
    if not _is_integer(bins) or isinstance(bins, bool) or not 0 <= int(bins) <= 1024:
        raise ValueError(f"bins must be a whole number 0 .. 1024, got {bins!r}")
    xside, yside, complete, _ = _sides.prepare_sides(reference, embedding, metric, embedding_metric)
    n = xside.n
    _check_item_count(n, _contract.FOR_SCORE)
    yside = _match_sides(xside, yside, align)
    _check_request(xside, yside, complete, [1], purpose=_contract.FOR_SCORE)
    threads = _thread_count(n_jobs, available_cores(), n)
    req = _module.Request()
    req.nitem = n
    req.x = _sides.representation(_module.Representation, xside)
    req.y = _sides.representation(_module.Representation, yside)
    req.complete = complete
    req.items = None
    req.nlisted = 0
    req.threads = threads
    bins = int(bins)
    histogram = np.zeros((bins, bins), dtype=np.int64, order="F")
    figures = _Figures()
    status = run_watched(
        req, n * (2 if bins else 1), lambda: entry(ctypes.byref(req), int(max_pairs), int(seed), bins,
                                                   histogram.ctypes.data if bins else None, ctypes.byref(figures)),
        (xside, yside, histogram, figures), bool(progress))
    if status == _module.NO_MEMORY:
        raise MemoryError(f"tovi_shepard could not obtain its working memory for {n} items "
                          f"(Spearman's rho holds 16 bytes a pair: lower max_pairs)")
    if status != _module.OK:
        _, lib = _module.ext_module(module)
        raise RuntimeError(f"tovi_shepard: {lib.tovi_status_text(status).decode()}")
    result = Shepard(figures, histogram, n)
    if result.left_out:
        warnings.warn(f"{result.left_out} of {result.left_out + result.pairs} pairs have a NaN or infinite "
                      "dissimilarity and are left out of every figure", UserWarning, stacklevel=2)
    return result
