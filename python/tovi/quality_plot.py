"""Plots of the quality measures, as readers of this field expect them: R_NX
against K on a log axis with the AUC in the legend and 0 (a random embedding)
marked, T and C on one panel, and per-item maps on one colour scale."""
from __future__ import annotations

from typing import TYPE_CHECKING, Any, Mapping, Union

import numpy as np

from .plot import _axes, _pyplot

if TYPE_CHECKING:  # pragma: no cover
    from .quality import Quality

#: One Quality, or several by name (the legend's and the panels' names).
Results = Union["Quality", Mapping[str, "Quality"]]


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


def plot_rnx(results: Results, *, ax: Any = None) -> Any:
    """R_NX(K) against K (log axis), one line per embedding, its AUC in the
    legend; the dotted line at 0 is what a random embedding scores.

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
    ax.axhline(0.0, color="0.5", linestyle=":", linewidth=1, label="random (0)")
    ax.set_xscale("log")
    ax.set_xlabel("K (neighbours, log scale)")
    ax.set_ylabel("R_NX(K)")
    ax.legend()
    return ax


def plot_trust_continuity(results: Results, *, ax: Any = None) -> Any:
    """T(K) (solid) and C(K) (dashed) against K on a log axis, one colour per
    embedding.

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
    >>> ax = tovi.plot_trust_continuity(results)
    >>> ax.get_ylabel()
    'T(K), C(K)'
    """
    ax = _axes(ax)
    for i, (name, q) in enumerate(_results(results).items()):
        colour = f"C{i}"
        ax.plot(q.curves.index, q.curves["trustworthiness"], color=colour, label=f"{name}: trustworthiness")
        ax.plot(q.curves.index, q.curves["continuity"], color=colour, linestyle="--",
                label=f"{name}: continuity")
    ax.set_xscale("log")
    ax.set_xlabel("K (neighbours, log scale)")
    ax.set_ylabel("T(K), C(K)")
    ax.legend()
    return ax


def plot_quality(results: Results, *, axes: Any = None) -> Any:
    """Both panels side by side: R_NX with the AUC (:func:`plot_rnx`), then
    T and C (:func:`plot_trust_continuity`).

    Parameters
    ----------
    results : Quality or dict of str to Quality
        One result of :func:`tovi.quality` (named "embedding"), or several
        by name; each needs its curves (all items scored).
    axes : sequence of two matplotlib.axes.Axes, optional
        Where to draw the two panels; by default a new figure of two.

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
        fig, axes = _pyplot().subplots(1, 2, figsize=(11, 4.2))
    else:
        fig = axes[0].figure
    plot_rnx(results, ax=axes[0])
    plot_trust_continuity(results, ax=axes[1])
    fig.tight_layout()
    return fig


def plot_item_map(embeddings: Mapping[str, Any], results: Mapping[str, Quality], *,
                  measure: str = "trustworthiness", k: int | None = None, axes: Any = None,
                  cmap: str = "viridis") -> Any:
    """Each embedding's items coloured by a per-item measure at size k, all
    panels on one colour scale (one colour bar), so that colours compare
    across panels.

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
    k : int, optional
        The size; by default the smallest that each result holds.
    axes : sequence of matplotlib.axes.Axes, optional
        One per embedding; by default a new figure of one row.
    cmap : str
        The colour map.

    Returns
    -------
    matplotlib.figure.Figure

    Raises
    ------
    ValueError
        When the names differ, or a result lacks per-item measures, or the
        measure at ``k``.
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
    ['first two axes', 'last two axes']
    """
    names = list(embeddings)
    if set(names) != set(results):
        raise ValueError("embeddings and results must have the same names")
    values = {}
    for name in names:
        table = results[name].per_item
        if table is None:
            raise ValueError(f"{name}: no per-item measures; compute it with k=")
        sizes = sorted(set(table.columns.get_level_values("k")))
        size = sizes[0] if k is None else k
        if (measure, size) not in table.columns:
            raise ValueError(f"{name}: no {measure} at k={size}; sizes computed: {sizes}")
        values[name] = np.asarray(table[(measure, size)], dtype=np.float64)
    lo = min(np.nanmin(v) for v in values.values())
    hi = max(np.nanmax(v) for v in values.values())
    if axes is None:
        fig, axes = _pyplot().subplots(1, len(names), figsize=(4.6 * len(names), 4.2), squeeze=False)
        axes = axes[0]
    fig = axes[0].figure
    for ax, name in zip(axes, names):
        xy = np.asarray(embeddings[name], dtype=np.float64)
        points = ax.scatter(xy[:, 0], xy[:, 1], c=values[name], s=6, cmap=cmap, vmin=lo, vmax=hi)
        ax.set_title(name)
        ax.set_aspect("equal", adjustable="datalim")
    fig.colorbar(points, ax=list(axes), label=f"{measure} per item, k={size}")
    return fig
