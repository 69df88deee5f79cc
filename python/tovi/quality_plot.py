"""Plots of the quality measures, as readers of this field expect them: R_NX
against K on a log axis with the AUC in the legend and 0 (a random
embedding) marked, T and C on one panel with what a random embedding scores,
and per-item maps that share a colour scale only when they show the same
measure at the same k. Legends sit outside the curves."""
from __future__ import annotations

from typing import TYPE_CHECKING, Any, Mapping, Union

import numpy as np

from . import _module
from .plot import _axes, _draw_missing, _legend_outside, _pyplot
from .quality import CURVES

if TYPE_CHECKING:  # pragma: no cover
    from .quality import Quality

#: One Quality, or several by name (the legend's and the panels' names).
Results = Union["Quality", Mapping[str, "Quality"]]


def random_curves(n: int, max_k: int, module: str | None = None) -> dict[str, np.ndarray]:
    """What a random embedding of n items scores on average, for K = 1 ..
    max_k: a dict of arrays, one per column of ``Quality.curves``, from the
    extension module's tovi_quality_random.

    T = C = 1 - (n - 1 - K)(n - K) / ((n - 1)(2n - 3K - 1)) for 2K < n
    (1/2 at K = 1, about 0.55 near K = n/4), and (n - 1 - K) / (n - 1)
    beyond, where the normalisation changes and T falls to 1 / (n - 1) for
    any embedding; Q_NX = K / (n - 1); R_NX = LCMC = 0.

    Parameters
    ----------
    n : int
        The number of items.
    max_k : int
        The last K, 1 .. n - 2.
    module : str, optional
        The extension module's path; by default found as for every call.

    Returns
    -------
    dict of str to numpy.ndarray
        One array of max_k values per column of ``Quality.curves``.

    Raises
    ------
    ValueError
        For a max_k outside 1 .. n - 2, or n beyond the quality measures'
        limit.

    Examples
    --------
    >>> from tovi.quality_plot import random_curves
    >>> float(random_curves(10, 8)["trustworthiness"][0])
    0.5
    """
    import ctypes

    _, lib = _module.ext_module(module)
    routine = lib.tovi_quality_random
    routine.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
    routine.restype = ctypes.c_double
    if not 1 <= max_k <= n - 2:
        raise ValueError(f"no random baseline for n={n}, max_k={max_k}: K runs from 1 to n - 2")
    curves = np.full((max_k, len(CURVES)), np.nan, dtype=np.float64, order="F")
    routine(n, max_k, curves.ctypes.data)  # writes nothing for what it refuses
    if np.isnan(curves[0, 0]):
        raise ValueError(f"no random baseline for n={n}: beyond the quality measures' limit")
    return {name: curves[:, m].copy() for m, name in enumerate(CURVES)}


def _results(results):
    """A dict of name -> Quality, from one Quality or a dict of them."""
    if hasattr(results, "curves"):
        results = {"embedding": results}
    if not isinstance(results, dict) or not results:
        raise TypeError("give a tovi.Quality or a dict of name -> tovi.Quality")
    for name, q in results.items():
        if getattr(q, "curves", 0) is None:
            raise ValueError(f"{name}: no curves to plot, as only some items were scored")
    return results


_RANDOM = dict(color="0.45", linestyle=":", linewidth=1.2)


def _log_k_axis(ax):
    """K on a log axis, its ticks written as plain numbers (2, 10, 100),
    also when the curves span less than a decade."""
    from matplotlib.ticker import LogFormatter

    ax.set_xscale("log")
    ax.xaxis.set_major_formatter(LogFormatter())
    ax.xaxis.set_minor_formatter(LogFormatter(labelOnlyBase=False, minor_thresholds=(1, 0.4)))
    ax.set_xlabel("K (neighbours, log scale)")


def plot_rnx(results: Results, *, ax: Any = None) -> Any:
    """R_NX(K) against K (log axis), one line per embedding, its AUC in the
    legend (outside the axes, on the right); the dotted line at 0 is what a random embedding scores.

    R_NX(K) rescales the share of each item's K nearest neighbours that both
    representations agree on so that 0 is chance and 1 a kept
    neighbourhood; the log axis gives small neighbourhoods, which a reader
    of a map sees, the weight that the AUC gives them.

    Parameters
    ----------
    results : Quality or dict of str to Quality
        One result of :func:`tovi.quality` (named "embedding"), or several
        by name; each needs its curves (all items scored).
    ax : matplotlib.axes.Axes, optional
        Where to draw; by default the current Axes.

    Returns
    -------
    matplotlib.axes.Axes

    Raises
    ------
    TypeError
        When ``results`` is neither a Quality nor a dict of them.
    ValueError
        For a result without curves (only some items scored).
    ImportError
        Without matplotlib.

    Examples
    --------
    >>> import numpy as np, tovi
    >>> data = np.random.default_rng(0).normal(size=(100, 5))
    >>> results = {"first two axes": tovi.quality(data, data[:, :2], k=10),
    ...            "last two axes": tovi.quality(data, data[:, 3:], k=10)}
    >>> ax = tovi.plot_rnx(results)
    >>> ax.get_xscale()
    'log'
    """
    ax = _axes(ax)
    for name, q in _results(results).items():
        label = name if q.auc is None else f"{name} (AUC {q.auc:.3f})"
        ax.plot(q.curves.index, q.curves["r_nx"], label=label)
    ax.axhline(0.0, label="random embedding (0)", **_RANDOM)
    _log_k_axis(ax)
    ax.set_ylabel("R_NX(K)")
    _legend_outside(ax)
    return ax


def plot_trust_continuity(results: Results, *, ax: Any = None, max_k: int | None = None) -> Any:
    """T(K) (solid) and C(K) (dashed) against K on a log axis, one colour
    and one legend entry per embedding, with what a random embedding scores
    dotted.

    By default K runs up to n/2 (K < n/2): beyond it T and C are divided
    by another normaliser and fall towards 0 for any embedding, so the
    curves say nothing there. ``max_k`` draws them further (up to each
    result's max_k).

    Trustworthiness falls when the embedding shows items as near that the
    reference holds far (false neighbours); continuity when it pulls apart
    items that are near in the reference (torn neighbourhoods). The two
    lines of one embedding side by side tell which of the two it does.

    Parameters
    ----------
    results : Quality or dict of str to Quality
        One result of :func:`tovi.quality` (named "embedding"), or several
        by name; each needs its curves (all items scored).
    ax : matplotlib.axes.Axes, optional
        Where to draw; by default the current Axes.
    max_k : int, optional
        The last K drawn; by default the last K below n/2.

    Returns
    -------
    matplotlib.axes.Axes

    Raises
    ------
    TypeError
        When ``results`` is neither a Quality nor a dict of them.
    ValueError
        For a result without curves (only some items scored), or a
        ``max_k`` that is not a whole number from 1.
    ImportError
        Without matplotlib.

    Examples
    --------
    >>> import numpy as np, tovi
    >>> data = np.random.default_rng(0).normal(size=(100, 5))
    >>> results = {"first two axes": tovi.quality(data, data[:, :2], k=10),
    ...            "last two axes": tovi.quality(data, data[:, 3:], k=10)}
    >>> ax = tovi.plot_trust_continuity(results)
    >>> ax.get_ylabel()
    'T(K), C(K)'
    """
    from matplotlib.lines import Line2D

    ax = _axes(ax)
    results = _results(results)
    if max_k is not None and (isinstance(max_k, bool) or not float(max_k).is_integer() or max_k < 1):
        raise ValueError(f"max_k must be a whole number of neighbours from 1, got {max_k!r}")
    def last(q):
        return min((q.n - 1) // 2 if max_k is None else int(max_k), q.max_k)

    handles = []
    for i, (name, q) in enumerate(results.items()):
        part = q.curves.loc[:last(q)]
        colour = f"C{i}"
        (line,) = ax.plot(part.index, part["trustworthiness"], color=colour, label=name)
        ax.plot(part.index, part["continuity"], color=colour, linestyle="--", label="_continuity")
        handles.append(line)
    # The reference depends on n alone: one dotted line per number of items.
    sizes = sorted({q.n for q in results.values()})
    for n in sizes:
        top = max(last(q) for q in results.values() if q.n == n)
        label = "random embedding" if len(sizes) == 1 else f"random embedding, n={n}"
        handles.append(ax.plot(np.arange(1, top + 1), random_curves(n, top)["trustworthiness"], label=label,
                               **_RANDOM)[0])
    handles += [Line2D([], [], color="0.2", label="trustworthiness T"),
                Line2D([], [], color="0.2", linestyle="--", label="continuity C")]
    _log_k_axis(ax)
    ax.set_ylabel("T(K), C(K)")
    _legend_outside(ax, handles=handles)
    return ax


def plot_quality(results: Results, *, axes: Any = None, max_k: int | None = None) -> Any:
    """Both panels side by side: R_NX with the AUC, then T and C (``max_k``
    as for :func:`plot_trust_continuity`). Returns the figure.

    The legends sit right of each panel: a figure made here lays itself out
    to hold them; with ``axes`` given, lay out their figure likewise
    (``layout="constrained"``, or ``savefig(..., bbox_inches="tight")``).

    Parameters
    ----------
    results : Quality or dict of str to Quality
        One result of :func:`tovi.quality` (named "embedding"), or several
        by name; each needs its curves (all items scored).
    axes : sequence of two matplotlib.axes.Axes, optional
        Where to draw the two panels; by default a new figure of two.
    max_k : int, optional
        The last K of the T and C panel, as for :func:`plot_trust_continuity`.

    Returns
    -------
    matplotlib.figure.Figure

    Raises
    ------
    TypeError
        When ``results`` is neither a Quality nor a dict of them.
    ValueError
        For a result without curves (only some items scored).
    ImportError
        Without matplotlib.

    Examples
    --------
    >>> import numpy as np, tovi
    >>> data = np.random.default_rng(0).normal(size=(100, 5))
    >>> results = {"first two axes": tovi.quality(data, data[:, :2], k=10),
    ...            "last two axes": tovi.quality(data, data[:, 3:], k=10)}
    >>> fig = tovi.plot_quality(results)
    >>> len(fig.axes)
    2
    """
    if axes is None:
        fig, axes = _pyplot().subplots(1, 2, figsize=(13, 4.2), layout="constrained")
    else:
        fig = axes[0].figure
    plot_rnx(results, ax=axes[0])
    plot_trust_continuity(results, ax=axes[1], max_k=max_k)
    return fig


def _map_values(results, names, measure, k):
    """{name: (k, values)} of one per-item measure, at k (an int for every
    result, a dict name -> k, or None for each result's first size)."""
    values = {}
    for name in names:
        table = results[name].per_item
        if table is None:
            raise ValueError(f"{name}: no per-item measures; compute it with k=")
        sizes = sorted(set(table.columns.get_level_values("k")))
        size = k.get(name) if isinstance(k, dict) else k
        size = sizes[0] if size is None else size
        if (measure, size) not in table.columns:
            raise ValueError(f"{name}: no {measure} at k={size}; sizes computed: {sizes}")
        values[name] = (size, np.asarray(table[(measure, size)], dtype=np.float64))
    return values


def plot_item_map(embeddings: Mapping[str, Any], results: Mapping[str, Quality], *,
                  measure: str = "trustworthiness", k: int | Mapping[str, int] | None = None, axes: Any = None,
                  cmap: str = "viridis", same_scale: bool | None = None) -> Any:
    """Each embedding's items coloured by a per-item measure at size k;
    items without a value (NaN) in grey, counted in the legend.

    ``embeddings`` and ``results`` are dicts with the same names: 2-D
    coordinates (first two columns drawn) and the Quality of that embedding.
    ``k`` is one size for all (each result must have it), a dict name -> k,
    or None for each result's first size; each panel's title names its k.

    Colours compare across panels only when the panels show the same
    measure at the same k: then (``same_scale`` None or True) they share
    one colour scale and one colour bar. When the sizes differ, each panel
    gets a colour bar of its own, or with ``same_scale=True`` the call is
    refused; ``same_scale=False`` gives each panel its own scale anyway.
    Returns the figure.

    Parameters
    ----------
    embeddings : dict of str to array_like
        Each embedding's coordinates, shape (n_items, 2 or more): the first
        two columns are drawn.
    results : dict of str to Quality
        The Quality of each embedding (the same names), computed with ``k``
        among its sizes.
    measure : {"trustworthiness", "continuity", "q_nx", "rank_error"}
        The per-item measure that colours the items.
    k : int or dict of str to int, optional
        One size for all (each result must have it), a size per name, or by
        default each result's smallest.
    axes : sequence of matplotlib.axes.Axes, optional
        One per embedding; by default a new figure of one row.
    cmap : str
        The colour map.
    same_scale : bool, optional
        None (default): one colour scale when every panel shows the same
        measure at the same k, else one per panel; True: one scale, refused
        when the sizes differ; False: one scale per panel.

    Returns
    -------
    matplotlib.figure.Figure

    Raises
    ------
    ValueError
        When the names differ, or a result lacks per-item measures, or the
        measure at ``k``, or ``same_scale=True`` with differing sizes.
    ImportError
        Without matplotlib.

    Examples
    --------
    >>> import numpy as np, tovi
    >>> data = np.random.default_rng(0).normal(size=(100, 5))
    >>> results = {"first two axes": tovi.quality(data, data[:, :2], k=10),
    ...            "last two axes": tovi.quality(data, data[:, 3:], k=10)}
    >>> maps = {"first two axes": data[:, :2], "last two axes": data[:, 3:]}
    >>> fig = tovi.plot_item_map(maps, results, measure="continuity", k=10)
    >>> [ax.get_title() for ax in fig.axes[:2]]
    ['first two axes: continuity, k=10', 'last two axes: continuity, k=10']
    """
    names = list(embeddings)
    if set(names) != set(results):
        raise ValueError("embeddings and results must have the same names")
    values = _map_values(results, names, measure, k)
    sizes = {size for size, _ in values.values()}
    if same_scale and len(sizes) > 1:
        shown = ", ".join(f"{name} at k={size}" for name, (size, _) in values.items())
        raise ValueError(f"one colour scale compares one measure at one k, but the panels show {measure} "
                         f"{shown}: give one k, or same_scale=False for a scale per panel")
    shared = len(sizes) == 1 if same_scale is None else bool(same_scale)
    if axes is None:
        fig, axes = _pyplot().subplots(1, len(names), figsize=(4.8 * len(names) + 1, 4.6), squeeze=False,
                                       layout="constrained")
        axes = axes[0]
    fig = axes[0].figure
    scales = {}
    for name in names:
        v = values[name][1]
        scales[name] = (np.nanmin(v), np.nanmax(v)) if np.any(~np.isnan(v)) else (0.0, 1.0)
    if shared:
        lo = min(s[0] for s in scales.values())
        hi = max(s[1] for s in scales.values())
        scales = {name: (lo, hi) for name in names}
    for ax, name in zip(axes, names):
        size, v = values[name]
        xy = np.asarray(embeddings[name], dtype=np.float64)
        lo, hi = scales[name]
        missing = np.isnan(v)
        points = ax.scatter(xy[~missing, 0], xy[~missing, 1], c=v[~missing], s=6, cmap=cmap, vmin=lo, vmax=hi)
        _draw_missing(ax, xy, missing, s=6)
        ax.set_title(f"{name}: {measure}, k={size}")
        ax.set_aspect("equal", adjustable="datalim")
        if not shared:
            fig.colorbar(points, ax=ax, label=f"{measure} per item, k={size}")
    if shared:
        fig.colorbar(points, ax=list(axes), label=f"{measure} per item, k={sizes.pop()}")
    return fig
