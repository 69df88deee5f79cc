"""quality: trustworthiness, continuity, Q_NX, R_NX, LCMC, the mean relative
rank errors and the figures of the curves (AUC, mean R_NX, K_max, Q_local,
Q_global), from the extension module's tovi_quality, whole or item range by
item range."""
from __future__ import annotations

import ctypes
import threading
import warnings
from typing import TYPE_CHECKING, Any, Sequence

import numpy as np

from . import _caller_warning, _class_labels, _contract, _many, _module, _sides
from . import anndata as _anndata
from ._ext import run_watched
from .api import (_check_item_count, _check_jobs, _check_metric, _check_request, _counts, _is_integer,
                  _item_positions, _match_sides, _refuse_sizes, _thread_count, _two_sides, available_cores, Representation)

if TYPE_CHECKING:  # pragma: no cover
    import pandas as pd
    from anndata import AnnData

#: The columns of ``Quality.curves``, in the module's order (TOVI_QUALITY_CURVES of them).
CURVES = ("trustworthiness", "continuity", "q_nx", "r_nx", "lcmc", "mrre_false", "mrre_lost")
#: The measures of ``Quality.per_item``, in the module's order (TOVI_QUALITY_PER_ITEM).
PER_ITEM = ("trustworthiness", "continuity", "q_nx", "rank_error", "tied")
#: The neighbourhood hit's curves and per-item measures, with ``labels``:
#: in the embedding, and in the reference (the ceiling it reaches).
HITS = ("neighbourhood_hit", "neighbourhood_hit_reference")
#: The entries of ``Quality.scalars``, in the module's order (TOVI_QUALITY_SCALARS).
SCALARS = ("auc", "mean_r_nx", "k_max", "q_local", "q_global")


class TiedNeighboursWarning(UserWarning):
    """Some items' k-th and (k+1)-th nearest neighbours tie: which of them is
    in the neighbourhood, and so the items' values, depend on the order of
    the rows.

    Examples
    --------
    Evenly spaced items tie: item 1 has items 0 and 2 at the same distance.

    >>> import warnings, numpy as np, tovi
    >>> x = np.array([[0.0], [1.0], [2.0], [3.0]])
    >>> with warnings.catch_warnings(record=True) as caught:
    ...     warnings.simplefilter("always")
    ...     q = tovi.quality(x, x, k=1)
    >>> [str(w.message) for w in caught if w.category is tovi.TiedNeighboursWarning]
    ['2 items have tied neighbours at k = 1: their values depend on the order of the rows']

    Where ties are expected, silence it:

    >>> with warnings.catch_warnings():
    ...     warnings.simplefilter("ignore", category=tovi.TiedNeighboursWarning)
    ...     q = tovi.quality(x, x, k=1)
    """

_OK, _NO_MEMORY = _module.OK, _module.NO_MEMORY
_Representation, _Request = _module.Representation, _module.Request

_routine_cache = {}
_routine_lock = threading.Lock()


def _routines(explicit=None):
    """(tovi_quality, tovi_quality_curves, tovi_quality_scalars) of the extension module, found as
    every extension entry is (TOVI_EXT_MODULE, else next to tovi.so)."""
    key = None if explicit is None else str(explicit)
    with _routine_lock:
        if key not in _routine_cache:
            _, lib = _module.ext_module(explicit)
            quality = lib.tovi_quality
            quality.argtypes = [ctypes.POINTER(_Request), ctypes.c_int, ctypes.c_void_p, ctypes.c_int,
                                ctypes.c_void_p, ctypes.c_void_p]
            quality.restype = ctypes.c_int
            curves = lib.tovi_quality_curves
            curves.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p]
            curves.restype = ctypes.c_double
            scalars = lib.tovi_quality_scalars
            scalars.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p]
            scalars.restype = ctypes.c_int
            add_sums = lib.tovi_quality_add_sums
            add_sums.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p]
            add_sums.restype = ctypes.c_int
            _routine_cache[key] = (quality, curves, scalars, add_sums)
        return _routine_cache[key]


def _check_quality_sizes(n, k, max_k):
    """Returns (requested sizes, max_k) after the module's size check for the
    quality measures: 1 .. n - 2 neighbours, each size once, as rank_error's."""
    if max_k is not None and not _is_integer(max_k):
        raise TypeError(f"max_k must be a whole number of neighbours, got {max_k!r}")
    sizes = [] if k is None else _counts("k", k)
    # The module reads 0 as "no max_k": below 1 is passed as -1, beyond n as n.
    checked = 0 if max_k is None else max(-1, min(int(max_k), n)) or -1
    _refuse_sizes(n, sizes, [f"k={c}" for c in sizes], _contract.FOR_QUALITY, checked, max_k)
    return sizes, _contract.largest_k(n, _contract.FOR_QUALITY) if max_k is None else int(max_k)


def _add_sums(total, part, max_k, module=None):
    """Adds one call's flat sums (int64, as tovi_quality gives them) into
    total, as one call for both calls' items gives them (the module's
    tovi_quality_add_sums: the MRRE fractions carried)."""
    part = np.ascontiguousarray(part, dtype=np.int64)
    if total.dtype != np.int64 or not total.flags.c_contiguous or part.shape != total.shape:
        raise ValueError("sums to add must be int64 arrays of one shape")
    _routines(module)[3](max_k, part.ctypes.data, total.ctypes.data)


class _QualityCall:
    """A checked request: the matrices, switches and sizes, held for the calls."""

    def __init__(self, reference, embedding, k, metric, max_k, embedding_metric=None, align=False, labels=None):
        xside, yside, self.complete, self.index = _sides.prepare_sides(reference, embedding, metric,
                                                                       embedding_metric, _contract.FOR_QUALITY)
        self.n = xside.n
        _check_item_count(self.n, _contract.FOR_QUALITY)
        self.codes, self.labelled = (None, None) if labels is None else _class_labels.class_codes(
            labels, self.n, self.index)
        self.sizes, self.max_k = _check_quality_sizes(self.n, k, max_k)
        yside = _match_sides(xside, yside, align)
        _check_request(xside, yside, self.complete, self.sizes, purpose=_contract.FOR_QUALITY, max_k=self.max_k)
        _check_metric(xside, yside, self.complete)
        self.sides = (xside, yside)
        self.x, self.y = xside.values, yside.values
        self.layout = ((xside.layout, xside.dim, xside.metric), (yside.layout, yside.dim, yside.metric))

    @classmethod
    def prepared(cls, x, y, layout, complete, sizes, max_k, codes=None, labelled=None):
        """A call from checked parts, as a worker of tovi.dask receives them."""
        call = cls.__new__(cls)
        # Arrays rebuilt from network frames may lie unaligned, or in another
        # order; only then is this a copy, in the order their layout names.
        call.x, call.y = (_sides.as_laid_out(m, lay[0]) for m, lay in ((x, layout[0]), (y, layout[1])))
        call.n = _sides.items_of(call.x, layout[0][0])
        call.layout, call.complete, call.sizes, call.max_k = layout, complete, list(sizes), max_k
        call.index = None
        call.codes, call.labelled = codes, labelled
        return call

    def add_sums(self, total, part, module=None):
        """Adds one run's flat sums into total as one run over both runs'
        items gives them: the measures' sums by the module's rule, then the
        hit counts, plain integers."""
        nsums = _contract.quality_shapes()[0] * self.max_k
        _add_sums(total[:nsums], np.ascontiguousarray(part[:nsums], dtype=np.int64), self.max_k, module)
        total[nsums:] += part[nsums:]

    def shapes(self):
        """(length of the sums, per-item columns) that run gives: with labels
        the hit counts follow the sums, and the hit columns the measures."""
        nsums, _, nmeasures = _contract.quality_shapes()
        hits = 0 if self.codes is None else len(HITS)
        return (nsums + hits) * self.max_k, (nmeasures + hits) * len(self.sizes)

    def run(self, first=0, last=None, threads=1, module=None, positions=None, progress=False):
        """(sums, per-item rows) of items first .. last-1, or of the items at
        ``positions`` in their order, on ``threads`` threads."""
        quality = _routines(module)[0]
        if positions is None:
            last = self.n if last is None else last
            items = np.arange(first, last, dtype=np.intc)
            whole = first == 0 and last == self.n
        else:
            items = np.ascontiguousarray(positions, dtype=np.intc)
            whole = False
        nrow = len(items)
        nk = len(self.sizes)
        nsums, _, nmeasures = _contract.quality_shapes()
        nall, ncolumns = self.shapes()
        sums = np.zeros(nall, dtype=np.int64)
        per_item = np.zeros((nrow, ncolumns), dtype=np.float64, order="F")
        ks = np.array(self.sizes or [1], dtype=np.intc)
        req = _Request()
        req.nitem = self.n
        req.x = _Representation(self.x.ctypes.data, *self.layout[0])
        req.y = _Representation(self.y.ctypes.data, *self.layout[1])
        req.complete = self.complete
        req.items = None if whole else items.ctypes.data
        req.nlisted = 0 if whole else nrow
        req.threads = threads
        run = lambda: quality(ctypes.byref(req), self.max_k, ks.ctypes.data, nk, sums.ctypes.data,  # noqa: E731
                              per_item.ctypes.data if nk else None)
        if self.codes is not None:
            # The counts and shares in the same arrays, after the measures'.
            labels = _class_labels.ClassLabels(self.codes.ctypes.data, sums.ctypes.data + 8 * nsums * self.max_k,
                                               per_item.ctypes.data + 8 * nrow * nmeasures * nk if nk else None)
            labelled_quality = _class_labels.labelled_routine(module)
            run = lambda: labelled_quality(ctypes.byref(req), self.max_k, ks.ctypes.data, nk,  # noqa: E731
                                           sums.ctypes.data, per_item.ctypes.data if nk else None,
                                           ctypes.byref(labels))
        # On a thread of its own, so that Ctrl-C stops it (tovi/_ext.py).
        status = run_watched(req, nrow, run, (self, sums, per_item, items, ks), progress)
        if status == _NO_MEMORY:
            raise MemoryError("tovi_quality could not obtain its working memory")
        if status != _OK:
            _, lib = _module.ext_module(module)
            raise RuntimeError(f"tovi_quality: {lib.tovi_status_text(status).decode()}")
        return sums, per_item

    def finish(self, sums, per_item, module=None, positions=None):
        """The Quality of every item, or of the items at ``positions``: then
        without curves and AUC, which are sums over all n items."""
        import pandas as pd

        sums = np.ascontiguousarray(sums, dtype=np.int64)
        nsums, _, nmeasures = _contract.quality_shapes()
        sums, hits = sums[:nsums * self.max_k], sums[nsums * self.max_k:]
        nk = len(self.sizes)
        per_item, hit_per_item = per_item[:, :nmeasures * nk], per_item[:, nmeasures * nk:]
        frame, auc, scalars = None, None, None
        if positions is None:
            _, curves_routine, scalars_routine, _ = _routines(module)
            curves = np.zeros((self.max_k, _contract.quality_shapes()[1]), dtype=np.float64, order="F")
            whole_auc = curves_routine(self.n, self.max_k, sums.ctypes.data, curves.ctypes.data)
            frame = pd.DataFrame(curves, columns=list(CURVES),
                                 index=pd.RangeIndex(1, self.max_k + 1, name="K"))
            auc = None if self.max_k != self.n - 2 else float(whole_auc)
            figures = np.zeros(len(SCALARS), dtype=np.float64)
            scalars_routine(self.n, self.max_k, sums.ctypes.data, figures.ctypes.data)
            scalars = pd.Series(figures, index=list(SCALARS), name="scalars")
            if self.codes is not None:
                hit = _class_labels.hit_curves(self.labelled, self.max_k, hits, module)
                for c, name in enumerate(HITS):
                    frame[name] = hit[:, c]
        table = None
        if self.sizes:
            columns = pd.MultiIndex.from_product([list(PER_ITEM), self.sizes], names=["measure", "k"])
            index = self.index if self.index is not None else pd.RangeIndex(self.n)
            if positions is not None:
                index = index[positions]
            table = pd.DataFrame(per_item, index=index, columns=columns)
            if self.codes is not None:
                hit_columns = pd.MultiIndex.from_product([list(HITS), self.sizes], names=["measure", "k"])
                table = pd.concat([table, pd.DataFrame(hit_per_item, index=index, columns=hit_columns)], axis=1)
        tied = None
        if table is not None:
            tied = pd.Series([int(np.count_nonzero(table[("tied", k)].to_numpy())) for k in self.sizes],
                             index=pd.Index(self.sizes, name="k"), name="tied", dtype=np.int64)
            for k, count in tied.items():
                if count:
                    what = "1 item has" if count == 1 else f"{count} items have"
                    whose = "its" if count == 1 else "their"
                    _caller_warning.warn(f"{what} tied neighbours at k = {k}: {whose} values depend on the order of the "
                                  "rows", TiedNeighboursWarning)
        result = Quality(frame, auc, table, self.n, sums.reshape(nsums, self.max_k).T.copy(), self.max_k,
                         scalars=scalars, tied=tied)
        if self.codes is not None:
            result.hits = hits.reshape(len(HITS), self.max_k).T.copy()
            result.labelled = self.labelled
        return result


class Quality:
    """The quality measures of one embedding against its reference.

    Attributes
    ----------
    curves : pandas.DataFrame or None
        Index ``K`` (1 .. max_k), columns ``trustworthiness``, ``continuity``,
        ``q_nx``, ``r_nx``, ``lcmc``, ``mrre_false``, ``mrre_lost``; None
        when only some ``items`` were
        scored, as the curves are sums over all n items.
    auc : float or None
        The area under R_NX(K) over log K, ``sum(R_NX(K) / K) / sum(1 / K)``
        over K = 1 .. n - 2; None when the curves stop at a smaller max_k,
        or when only some ``items`` were scored.
    per_item : pandas.DataFrame or None
        With ``k`` given: one row per item (the reference's index; with
        ``items``, those items' labels or positions in their order) and
        columns (measure, k) for measures ``trustworthiness``,
        ``continuity``, ``q_nx``, ``rank_error`` and ``tied`` (1.0 where
        the item's neighbourhood at k has a tie across its edge, else 0.0);
        else None.
    scalars : pandas.Series or None
        The figures of the whole curves: ``auc`` (as above), ``mean_r_nx``
        (R_NX averaged over K = 1 .. n - 2), ``k_max`` (the smallest K with
        the largest LCMC), ``q_local`` (Q_NX averaged over K = 1 .. k_max)
        and ``q_global`` (over K = k_max + 1 .. n - 1, with Q_NX(n - 1) =
        1); all NaN when the curves stop at a smaller max_k, None when only
        some ``items`` were scored.
    tied : pandas.Series or None
        With ``k`` given: per size, how many of the scored items have their
        k-th and (k+1)-th nearest neighbours tied (equal dissimilarities, or
        NaN) in the reference or the embedding, so that which of them is in
        the neighbourhood depends on the order of the rows; the per-item
        column ``tied`` says which. A :class:`TiedNeighboursWarning` says so
        when any is.
    n : int
        The number of items ranked (all of them, also with ``items``).
    sums : numpy.ndarray, shape (max_k, 7), int64
        The exact sums of t_i(K), c_i(K) and o_i(K) that the curves divide,
        then the MRRE sums (false, lost) each as whole units and units of
        2^-42, over all items, or over the scored ``items`` only.
    max_k : int
        The largest K of the curves (and of ``sums``).
    hits : numpy.ndarray, shape (max_k, 2), int64, or None
        With ``labels``: over the labelled items (of ``items``, when given),
        the neighbours among the K nearest that share the item's class, in
        the embedding and in the reference; the curves
        ``neighbourhood_hit`` and ``neighbourhood_hit_reference`` are these
        over ``labelled`` times K. None without labels.
    labelled : int or None
        With ``labels``: how many of the n items have a label.
    curves_se, scalars_se, auc_se : DataFrame, Series, float or None
        With ``sample``: the standard errors of ``curves`` (per K and
        measure), of ``scalars`` (NaN for ``k_max``) and of ``auc``; else
        None.
    sample : pandas.Index or None
        With ``sample``: the sampled items (labels, or 0-based positions),
        ascending by position; ``per_item`` holds their rows.

    Parameters
    ----------
    curves, auc, per_item, n, sums, max_k, scalars, tied
        The attributes above, as :func:`quality` finds them: a Quality is
        made by that function, not by hand.

    Methods
    -------
    at(k)
        T, C and R_NX at one K, as a dict.
    summary(k=None)
        T, C and R_NX at the requested sizes and the scalars, as a small
        DataFrame.
    plot()
        R_NX against K; :func:`tovi.plot_quality` draws T and C beside it.

    Examples
    --------
    >>> import numpy as np, tovi
    >>> data = np.random.default_rng(0).normal(size=(50, 4))
    >>> q = tovi.quality(data, data[:, :2], k=5)
    >>> q.n, q.max_k, q.curves.shape, q.per_item.shape
    (50, 48, (48, 7), (50, 5))
    """

    hits = None
    labelled = None
    # With sample=: the standard errors, and which items the sample holds.
    curves_se = None
    scalars_se = None
    auc_se = None
    sample = None

    def __init__(self, curves: pd.DataFrame | None, auc: float | None, per_item: pd.DataFrame | None, n: int,
                 sums: np.ndarray, max_k: int | None = None, scalars: pd.Series | None = None,
                 tied: pd.Series | None = None) -> None:
        self.curves, self.auc, self.per_item, self.n, self.sums = curves, auc, per_item, n, sums
        self.max_k = len(curves) if max_k is None else max_k
        self.scalars, self.tied = scalars, tied

    def __repr__(self):
        if self.curves is None:
            rows = "" if self.per_item is None else f" items={len(self.per_item)}"
            return (f"<tovi.Quality n={self.n}{rows} k={self._sizes()}: per-item rows only, "
                    f"no curves or AUC for a subset>")
        sizes = self._sizes()
        head = (f"<tovi.Quality n={self.n}, curves K = 1 .. {self.max_k}"
                + ("" if self.sample is None else f" estimated from a sample of {len(self.sample)} items") + ", "
                + (f"per item at k = {', '.join(map(str, sizes))}" if sizes else "no per-item measures"))
        table = self.summary().iloc[:, 0]
        at = [k for measure, k in table.index if measure == "r_nx"]
        shown = {"trustworthiness": "T", "continuity": "C", "r_nx": "R_NX", "neighbourhood_hit": "hit"}
        shown = {m: h for m, h in shown.items() if m in table.index.get_level_values("measure")}
        lines = [f"{'K':>7}" + "".join(f"{h:>8}" for h in shown.values())]
        lines += [f"{k:>7}" + "".join(f"{table[(m, k)]:8.4f}" for m in shown) for k in at]
        scalars = [f"{measure} {value:.4g}" for (measure, k), value in table.items() if k == ""]
        if scalars:
            lines.append("  " + ", ".join(scalars))
        tied = getattr(self, "tied", None)
        if tied is not None and tied.any():
            lines.append("  items with tied neighbours: " + ", ".join(f"{c} at k = {k}" for k, c in tied.items() if c))
        return head + "\n" + "\n".join(lines) + ">"

    def _sizes(self):
        """The requested sizes k, in order, or []."""
        return [] if self.per_item is None else list(dict.fromkeys(self.per_item.columns.get_level_values("k")))

    def at(self, k: int) -> dict[str, float]:
        """Trustworthiness, continuity and R_NX at one size K of the curves:
        ``q.at(10)["trustworthiness"]`` is ``q.curves.loc[10, "trustworthiness"]``.

        Parameters
        ----------
        k : int
            The size K, 1 .. ``max_k``.

        Returns
        -------
        dict
            ``{"trustworthiness": T(k), "continuity": C(k), "r_nx": R_NX(k)}``.

        Raises
        ------
        ValueError
            When only some items were scored (there are no curves).
        KeyError
            When ``k`` is not among the curves' sizes.

        Examples
        --------
        >>> import numpy as np, tovi
        >>> data = np.random.default_rng(0).normal(size=(50, 4))
        >>> tovi.quality(data, data).at(5)["trustworthiness"]
        1.0
        """
        if self.curves is None:
            raise ValueError("no curves: only some items were scored, and the curves are sums over all items")
        row = self.curves.loc[k]
        return {"trustworthiness": row["trustworthiness"], "continuity": row["continuity"],
                "r_nx": row["r_nx"]}

    def summary(self, k: int | Sequence[int] | None = None, name: str = "value") -> Any:
        """The numbers to report, as a small DataFrame.

        Parameters
        ----------
        k : int or sequence of int, optional
            The sizes K, 1 .. ``max_k``; by default the requested sizes, else
            min(10, max_k).
        name : str, default "value"
            The name of the one column: summaries of several embeddings go
            side by side with ``pd.concat([q.summary(name=n) for n, q in
            results.items()], axis=1)``.

        Returns
        -------
        pandas.DataFrame
            One column, indexed by (measure, K): trustworthiness, continuity
            and r_nx (and neighbourhood_hit, with labels) at the sizes ``k``,
            then the scalars (``auc`` and, when the result has them, the
            others of ``scalars``) with K "".

        Raises
        ------
        ValueError
            When only some items were scored (there are no curves), or a size
            lies outside the curves.

        Examples
        --------
        >>> import numpy as np, tovi
        >>> data = np.random.default_rng(0).normal(size=(50, 4))
        >>> tovi.quality(data, data, k=5).summary().loc[("trustworthiness", 5), "value"]
        1.0
        """
        import pandas as pd

        if self.curves is None:
            raise ValueError("no curves: only some items were scored, and the curves are sums over all items")
        if k is None:
            sizes = [size for size in self._sizes() if size <= self.max_k] or [min(10, self.max_k)]
        else:
            sizes = [k] if _is_integer(k) else list(k)
            wrong = [size for size in sizes if not _is_integer(size) or not 1 <= size <= self.max_k]
            if wrong:
                raise ValueError(f"summary at K={wrong[0]!r}: the curves run from K = 1 to {self.max_k}")
        measures = ["trustworthiness", "continuity", "r_nx"]
        if "neighbourhood_hit" in self.curves.columns:  # with labels
            measures.append("neighbourhood_hit")
        rows = [((measure, size), float(self.curves.loc[size, measure])) for measure in measures for size in sizes]
        scalars = getattr(self, "scalars", None)
        if scalars is not None:
            # Short curves have none of the figures (NaN): they are left out.
            rows += [((label, ""), float(value)) for label, value in scalars.items() if not np.isnan(value)]
        elif self.auc is not None:
            rows.append((("auc", ""), self.auc))
        index = pd.MultiIndex.from_tuples([r[0] for r in rows], names=["measure", "K"])
        return pd.DataFrame({name: [r[1] for r in rows]}, index=index)

    def plot(self, ax: Any = None, label: str | None = None) -> Any:
        """R_NX(K) on a log K axis, with the AUC in the legend and 0 (a random
        embedding) marked, as :func:`tovi.plot_rnx` draws it.

        Parameters
        ----------
        ax : matplotlib.axes.Axes, optional
            Where to draw; by default the current Axes.
        label : str, optional
            The legend's name for this embedding (default "embedding").

        Returns
        -------
        matplotlib.axes.Axes

        Raises
        ------
        ValueError
            When only some items were scored (there are no curves).
        ImportError
            Without matplotlib.

        Examples
        --------
        >>> import numpy as np, tovi
        >>> data = np.random.default_rng(0).normal(size=(50, 4))
        >>> ax = tovi.quality(data, data[:, :2]).plot(label="first two axes")
        """
        from .quality_plot import plot_rnx

        return plot_rnx({label or "embedding": self}, ax=ax)


def quality(data: Representation | AnnData | None = None, /, embedding: Representation | str | None = None, *,
            reference: Representation | str | None = None, k: int | Sequence[int] | None = None,
            metric: str = "euclidean", embedding_metric: str | None = None, n_jobs: int | None = 1,
            max_k: int | None = None, align: bool = False, items: Sequence[Any] | None = None,
            progress: bool = False, labels: Any = None, key_added: str | None = _anndata.KEY,
            sample: int | None = None, seed: int = 1) -> Quality:
    r"""Trustworthiness, continuity, Q_NX, R_NX, LCMC and the AUC of ``embedding``.

    Over the same ranking as :func:`rank_error`, item j's row without j
    itself: :math:`r_X(j, m)` is m's place among the other n - 1 items
    (1 = nearest), and :math:`N_X^K(j)` the K nearest; likewise in Y. Then,
    for K = 1 .. max_k,

    - trustworthiness :math:`T(K) = 1 - \frac{2}{G(K)} \sum_j \sum_{m \in
      N_Y^K \setminus N_X^K} (r_X(j, m) - K)`: 1 when no item looks near in
      the embedding that is not near in the reference;
    - continuity :math:`C(K)` the same with X and Y swapped: 1 when no near
      item is lost;
    - :math:`Q_{NX}(K) = \frac{1}{K n} \sum_j |N_X^K \cap N_Y^K|`,
      :math:`R_{NX}(K) = \frac{(n - 1) Q_{NX}(K) - K}{n - 1 - K}` (0 for a
      random embedding, 1 when every neighbourhood is kept) and
      :math:`LCMC(K) = Q_{NX}(K) - \frac{K}{n - 1}`;
    - the mean relative rank errors :math:`MRRE_{false}(K) = \frac{1}{H(K)}
      \sum_j \sum_{m \in N_Y^K} \frac{|r_X - r_Y|}{r_X}` and
      :math:`MRRE_{lost}(K)` the same over :math:`N_X^K` divided by
      :math:`r_Y`, with :math:`H(K) = n \sum_{k=1}^{K} \frac{|n - 2k + 1|}{k}`
      (0 when every neighbourhood keeps its order; within 1e-12 of the
      exact value, the same bits for every ``n_jobs``);

    with :math:`G(K) = n K (2n - 3K - 1)` for 2K < n, else
    :math:`n (n - K) (n - K - 1)`.

    Parameters
    ----------
    data : array_like, pandas.DataFrame or anndata.AnnData
        The reference, given first, or an AnnData holding both
        representations, as for :func:`rank_error`.
    embedding, reference : array_like, pandas.DataFrame or str
        As for :func:`rank_error`, with at least 3 items: coordinates, or
        with ``metric="precomputed"`` (``embedding_metric=``) a matrix of
        dissimilarities; with an AnnData, an ``.obsm`` key, or ``"X"`` (the
        default reference) for ``.X``. As for :func:`rank_error`, a dict or
        a list of embeddings gives a dict (or list) of Quality results, from
        one pass of the module, each that of its own call to the bit.
    k : int or sequence of int, optional
        Sizes (1 .. n - 2) for the per-item measures; None for none.
    metric, embedding_metric : str
        As for :func:`rank_error`: "euclidean", "sqeuclidean", "correlation",
        "inner", "cosine", "manhattan", "chebyshev" or "precomputed";
        ``embedding_metric`` defaults to ``metric``.
    n_jobs : int or None, default 1
        Threads to compute on, as for :func:`rank_error`: None or 1 is one,
        -1 every available core, -k all but k - 1, capped at the cores and
        the items. The result is the same to the bit for every ``n_jobs``.
    max_k : int, optional
        The curves for K = 1 .. max_k only (default n - 2); the AUC needs
        them all and is None otherwise.
    align : bool, default False
        As for :func:`rank_error`: labelled rows are matched by label.
    items : sequence, optional
        Score only these items (needs ``k``), each against all n items in
        the original order, with the bits of the full call for their rows:
        positions 0 .. n - 1, or, when ``reference`` or ``embedding`` is a
        DataFrame, labels of its index; any order, each item at most once;
        or a boolean mask of n, as for :func:`tovi.rank_error`.
        ``per_item`` then holds those rows only, indexed by the items'
        labels (or positions), and ``curves`` and ``auc`` are None: they
        are sums over all n items, which a subset does not give. ``sums``
        are then the listed items' own, for K up to ``max_k`` or, without
        it, up to the largest ``k``.
    progress : bool, default False
        Show items done, rate and time left while the call runs, as
        :func:`rank_error` does.
    labels : array_like, pandas.Series or str, optional
        A class label per item, for the neighbourhood hit: an array or a
        list in the items' order, or a Series, matched by label to the
        items' labels when both carry labels (else taken in order); with an
        AnnData, the name of an ``.obs`` column (e.g. ``"cell_type"``);
        categorical, strings, numbers or objects, with NaN, None or
        ``pd.NA`` for an item without a label. Then ``curves`` gains
        ``neighbourhood_hit`` (K) = :math:`\frac{1}{n_L K} \sum_i
        |\{m \in N_Y^K(i) : \ell_m = \ell_i\}|` over the :math:`n_L`
        labelled items i, and ``neighbourhood_hit_reference`` the same over
        :math:`N_X^K(i)` (the ceiling the reference itself reaches), and
        ``per_item`` both at each ``k`` (each item's share of its class
        among its k nearest). An item without a label adds no hits of its
        own (NaN per item) and is never a neighbour's hit; a warning says
        how many there are, and labels that label no item are refused.
    key_added : str or None, default "tovi"
        With an AnnData, where the results go: the per-item measures as
        ``.obs`` columns ``{key_added}_{measure}_k{k}`` (e.g.
        ``tovi_trustworthiness_k10``; NaN for items not scored), and in
        ``.uns[key_added]["quality"]`` the call's parameters
        (``"params"``), ``"n"``, ``"max_k"``, ``"sums"``, the ``"curves"``
        (a dict of arrays: ``"K"`` and one per measure), the ``"auc"`` when
        there is one, the ``"scalars"`` (a dict of the figures), ``"tied"``
        (a dict of the tied items' counts by size, ``"k10"``) and the
        columns' names. None writes nothing. Ignored for matrices.

    sample : int, optional
        Estimate the curves and figures from ``sample`` items (2 .. n)
        drawn at random without replacement, each ranked against all n
        exactly: every curve is the mean over the sampled items of each
        item's own term, with its standard error (``curves_se``,
        ``scalars_se``, ``auc_se``: a sample mean's, with the
        finite-population correction, so ``sample=n`` gives the exact
        curves and 0). ``per_item`` (with ``k``) holds the sampled items'
        rows, ``sample`` says which; ``sums`` are theirs. Not with
        ``items`` or ``labels``.
    seed : int, default 1
        Which items the sample holds: the module's draw, the same items for
        a seed in every host (``tovi --sample M --seed S``, R's ``seed =``).

    Returns
    -------
    Quality
        The curves, the AUC, the per-item table and the exact sums; with an
        AnnData, the per-item rows are indexed by ``obs_names``.

    Raises
    ------
    TypeError, ValueError
        For any argument that the measures cannot take, before anything is
        computed: as for :func:`rank_error`, and ``items`` without ``k``.
    KeyError
        With an AnnData, for a key that is not in ``.obsm``.
    MemoryError
        When the module could not get its working memory, or a sparse
        ``.X`` would not fit in memory as dense doubles.
    KeyboardInterrupt
        On Ctrl-C during the call; the module's threads stop.
    ImportError
        If tovi_ext.so cannot be found or loaded.

    Examples
    --------
    >>> import numpy as np, tovi
    >>> data = np.random.default_rng(0).normal(size=(200, 10))
    >>> q = tovi.quality(data, data[:, :2], k=10)
    >>> 0 < q.curves.loc[10, "trustworthiness"] < 1
    True
    >>> tovi.quality(data, data).auc
    1.0

    With an AnnData the results also go into the object:

    >>> import anndata
    >>> cells = anndata.AnnData(data)
    >>> cells.obsm["X_flat"] = data[:, :2]
    >>> q = tovi.quality(cells, embedding="X_flat", k=10)
    >>> [c for c in cells.obs.columns if "trust" in c]
    ['tovi_trustworthiness_k10']
    >>> sorted(cells.uns["tovi"]["quality"])
    ['auc', 'columns', 'curves', 'max_k', 'n', 'params', 'scalars', 'sums', 'tied']
    """
    if _anndata.is_anndata(data):
        options = dict(k=k, metric=metric, embedding_metric=embedding_metric, n_jobs=n_jobs, max_k=max_k,
                       align=align, items=items, progress=progress, labels=labels)
        if sample is not None:
            options.update(sample=sample, seed=seed)
        return _anndata.quality(data, quality, embedding=embedding, reference="X" if reference is None else reference,
                                key_added=key_added, options=options)
    reference, embedding = _two_sides("quality", data, embedding, reference)
    if _many.several(embedding):
        if sample is not None:
            # A sample is drawn per call: each embedding its own.
            return _many.each("quality", embedding, embedding_metric, lambda e, e_metric: quality(
                reference, e, k=k, metric=metric, embedding_metric=e_metric, n_jobs=n_jobs, max_k=max_k, align=align,
                items=items, progress=progress, labels=labels, sample=sample, seed=seed))
        return _many.quality(reference, embedding, k=k, metric=metric, max_k=max_k, embedding_metric=embedding_metric,
                             align=align, items=items, labels=labels, n_jobs=n_jobs, progress=progress)
    _check_jobs(n_jobs)
    call = _QualityCall(reference, embedding, k, metric, max_k, embedding_metric, align, labels)
    if sample is not None:
        from . import _quality_sample

        drawn = _quality_sample.check_sample(call.n, sample, seed, items, labels)
        rows = max(len(drawn), 1)
        sums, per_item, *estimates = _quality_sample.run(
            call, drawn, _thread_count(n_jobs, available_cores(), rows), progress=bool(progress))
        return _quality_sample.finish(call.finish(sums, per_item, positions=drawn), call, drawn, *estimates)
    positions = _item_positions(call, items)
    if positions is not None:
        _check_request(*call.sides, call.complete, call.sizes, positions, _contract.FOR_QUALITY, max_k=call.max_k)
    if positions is not None and not call.sizes:
        raise ValueError("items= gives per-item rows only, which need k: the curves are sums over all items")
    if positions is not None and max_k is None:
        call.max_k = max(call.sizes)  # no curves to draw: small windows keep the selection route
    rows = call.n if positions is None else max(len(positions), 1)
    sums, per_item = call.run(threads=_thread_count(n_jobs, available_cores(), rows), positions=positions,
                              progress=bool(progress))
    return call.finish(sums, per_item, positions=positions)
