"""The Shepard diagram drawn from its histogram: the pairs' density over
(d_X, d_Y), never millions of dots, with the line of the best scale."""
import numpy as np


def plot_shepard(result, ax=None, cmap="viridis"):
    """Draws ``result`` (a :class:`tovi.shepard.Shepard`) on ``ax`` (a new
    figure's axes when None) and returns the axes."""
    import matplotlib.pyplot as plt
    from matplotlib.colors import LogNorm

    if ax is None:
        _, ax = plt.subplots(figsize=(5.5, 4.5))
    counts = result.histogram
    if counts.size == 0 or counts.sum() == 0:
        raise ValueError("no histogram to draw: the call had bins=0, or no pair with finite dissimilarities")
    shown = np.ma.masked_equal(counts.T, 0)  # empty cells stay blank
    mesh = ax.pcolormesh(result.x_edges, result.y_edges, shown, cmap=cmap,
                         norm=LogNorm(vmin=1, vmax=max(int(counts.max()), 2)), shading="flat")
    ax.figure.colorbar(mesh, ax=ax, label="pairs per cell")
    if np.isfinite(result.scale) and result.scale != 0:
        xs = np.array([result.x_low, result.x_high])
        ax.plot(xs, xs / result.scale, color="tab:red", lw=1.5,
                label=f"best scale: $d_Y = d_X / {result.scale:.3g}$")
        ax.legend(loc="upper left", frameon=True, fontsize="small")
    ax.set_xlim(result.x_edges[0], result.x_edges[-1])
    ax.set_ylim(result.y_edges[0], result.y_edges[-1])
    ax.set_xlabel("reference dissimilarity $d_X$")
    ax.set_ylabel("embedding dissimilarity $d_Y$")
    sample = " (sample)" if result.spearman_sampled else ""
    ax.set_title(f"Shepard diagram, {result.pairs} pairs\nstress {result.normalized_stress:.3g}, "
                 f"scaled {result.scale_normalized_stress:.3g}, r {result.pearson_r:.3f}, "
                 f"rho{sample} {result.spearman_rho:.3f}", fontsize="medium")
    return ax
