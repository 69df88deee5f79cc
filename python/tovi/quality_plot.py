"""Plots of the quality measures, as readers of this field expect them: R_NX
against K on a log axis with the AUC in the legend and 0 (a random embedding)
marked, T and C on one panel, and per-item maps on one colour scale."""
import numpy as np

from .plot import _axes, _pyplot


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


def plot_rnx(results, *, ax=None):
    """R_NX(K) against K (log axis), one line per embedding, its AUC in the
    legend; the dotted line at 0 is what a random embedding scores."""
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


def plot_trust_continuity(results, *, ax=None):
    """T(K) (solid) and C(K) (dashed) against K on a log axis, one colour per
    embedding."""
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


def plot_quality(results, *, axes=None):
    """Both panels side by side: R_NX with the AUC, then T and C. Returns the
    figure."""
    if axes is None:
        fig, axes = _pyplot().subplots(1, 2, figsize=(11, 4.2))
    else:
        fig = axes[0].figure
    plot_rnx(results, ax=axes[0])
    plot_trust_continuity(results, ax=axes[1])
    fig.tight_layout()
    return fig


def plot_item_map(embeddings, results, *, measure="trustworthiness", k=None, axes=None, cmap="viridis"):
    """Each embedding's items coloured by a per-item measure at size k, all
    panels on one colour scale (one colour bar), so that colours compare
    across panels.

    ``embeddings`` and ``results`` are dicts with the same names: 2-D
    coordinates (first two columns drawn) and the Quality of that embedding,
    computed with ``k`` among its sizes. Returns the figure.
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
