"""Plots of the quality measures, as readers of this field expect them: R_NX
against K on a log axis with the AUC in the legend and 0 (a random
embedding) marked, T and C on one panel with what a random embedding scores,
and per-item maps that share a colour scale only when they show the same
measure at the same k. Legends sit outside the curves."""
import numpy as np

from . import _module
from .plot import _axes, _draw_missing, _legend_outside, _pyplot
from .quality import CURVES


def random_curves(n, max_k, module=None):
    """What a random embedding of n items scores on average, for K = 1 ..
    max_k: a dict of arrays, one per column of ``Quality.curves``, from the
    extension module's tovi_quality_random.

    T = C = 1 - (n - 1 - K)(n - K) / ((n - 1)(2n - 3K - 1)) for 2K < n
    (1/2 at K = 1, about 0.55 near K = n/4), and (n - 1 - K) / (n - 1)
    beyond, where the normalisation changes and T falls to 1 / (n - 1) for
    any embedding; Q_NX = K / (n - 1); R_NX = LCMC = 0."""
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


def plot_rnx(results, *, ax=None):
    """R_NX(K) against K (log axis), one line per embedding, its AUC in the
    legend (outside the axes, on the right); the dotted line at 0 is what a
    random embedding scores."""
    ax = _axes(ax)
    for name, q in _results(results).items():
        label = name if q.auc is None else f"{name} (AUC {q.auc:.3f})"
        ax.plot(q.curves.index, q.curves["r_nx"], label=label)
    ax.axhline(0.0, label="random embedding (0)", **_RANDOM)
    _log_k_axis(ax)
    ax.set_ylabel("R_NX(K)")
    _legend_outside(ax)
    return ax


def plot_trust_continuity(results, *, ax=None, max_k=None):
    """T(K) (solid) and C(K) (dashed) against K on a log axis, one colour
    and one legend entry per embedding, with what a random embedding scores
    dotted.

    By default K runs up to n/2 (K < n/2): beyond it T and C are divided
    by another normaliser and fall towards 0 for any embedding, so the
    curves say nothing there. ``max_k`` draws them further (up to each
    result's max_k)."""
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


def plot_quality(results, *, axes=None, max_k=None):
    """Both panels side by side: R_NX with the AUC, then T and C (``max_k``
    as for :func:`plot_trust_continuity`). Returns the figure.

    The legends sit right of each panel: a figure made here lays itself out
    to hold them; with ``axes`` given, lay out their figure likewise
    (``layout="constrained"``, or ``savefig(..., bbox_inches="tight")``)."""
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


def plot_item_map(embeddings, results, *, measure="trustworthiness", k=None, axes=None, cmap="viridis",
                  same_scale=None):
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
