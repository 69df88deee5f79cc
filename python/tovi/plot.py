"""Plots of rank_error results. matplotlib is imported only when one is drawn."""
from __future__ import annotations

from typing import Any, Mapping, Sequence

import numpy as np


def _pyplot():
    try:
        import matplotlib.pyplot as plt
    except ImportError as err:
        raise ImportError(
            "tovi's plots need matplotlib, which could not be imported "
            f"({err}); install it (Debian: python3-matplotlib)") from None
    return plt


def _axes(ax):
    """The axes to draw on: ax, else pyplot's current ones, whose figure
    then lays itself out (when it had no layout of its own) so that the
    legends and colour bars drawn outside the axes stay in the picture."""
    if ax is not None:
        return ax
    ax = _pyplot().gca()
    if ax.figure.get_layout_engine() is None:
        ax.figure.set_layout_engine("constrained")
    return ax


def _legend_outside(ax, **kwargs):
    """The legend to the right of the axes, where it covers no curve."""
    return ax.legend(loc="upper left", bbox_to_anchor=(1.02, 1.0), borderaxespad=0.0, fontsize="small",
                     **kwargs)


#: Items without a value: grey, and counted in the legend.
MISSING_COLOUR = "0.45"


def _draw_missing(ax, points, missing, s=20):
    """Draws the items without a value (NaN) in grey, with a legend entry
    that counts them below the axes; returns the artist or None."""
    count = int(np.count_nonzero(missing))
    if not count:
        return None
    # Crosses a little larger than the points, so that they show among them.
    art = ax.scatter(points[missing, 0], points[missing, 1], s=max(2.5 * s, 25), color=MISSING_COLOUR,
                     marker="x", linewidths=1.2, label=f"no value (NaN): {count} item{'s' if count != 1 else ''}")
    ax.legend(handles=[art], loc="upper left", bbox_to_anchor=(0.0, -0.1), borderaxespad=0.0,
              fontsize="small", frameon=False)
    return art


def _size_of(label):
    """Reads the size back from a column label 'k=10' or 'f=0.05'."""
    if isinstance(label, str) and label[:2] in ("k=", "f="):
        try:
            return label[0], float(label[2:])
        except ValueError:
            pass
    return None


def _curve(scores, sizes):
    """Returns (x values, mean scores, kind 'k', 'f' or None) for one result."""
    pd_columns = getattr(scores, "columns", None)
    values = np.asarray(scores, dtype=np.float64)
    if values.ndim == 1:
        values = values[:, None]
    if values.ndim != 2:
        raise ValueError(f"scores must be 2-D (items x sizes), got {values.ndim}-D")
    kind = None
    if sizes is not None:
        x = np.asarray(sizes, dtype=np.float64).ravel()
    elif pd_columns is not None and all(_size_of(c) for c in pd_columns):
        parsed = [_size_of(c) for c in pd_columns]
        kinds = {p[0] for p in parsed}
        kind = kinds.pop() if len(kinds) == 1 else None
        x = np.array([p[1] for p in parsed])
    else:
        x = np.arange(1, values.shape[1] + 1, dtype=np.float64)
    if x.shape[0] != values.shape[1]:
        raise ValueError(f"{x.shape[0]} sizes given for {values.shape[1]} columns of scores")
    # A cell is NaN only when no item was selected; it says nothing about the
    # others, so the mean is taken over the cells that have a score.
    with np.errstate(all="ignore"):
        counts = np.sum(~np.isnan(values), axis=0)
        means = np.where(counts > 0, np.nansum(values, axis=0) / np.maximum(counts, 1), np.nan)
    return x, means, kind


def plot_curve(scores: Any, sizes: Sequence[float] | None = None, *, ax: Any = None,
               labels: Sequence[str] | None = None, marker: str = "o", **line_kwargs: Any) -> Any:
    """Plot the mean score against neighbourhood size, one line per embedding.

    Parameters
    ----------
    scores : result of :func:`tovi.rank_error`, or a dict or list of them
        One result (array or DataFrame of shape (n_items, n_sizes)), or
        several, for several embeddings of the same data. A dict's keys name
        the lines.
    sizes : sequence of float, optional
        The x value of each column. By default read from DataFrame columns
        labelled ``k=10`` or ``f=0.05``, else the column number.
    ax : matplotlib.axes.Axes, optional
        Where to draw; by default the current Axes.
    labels : sequence of str, optional
        Legend entries for the lines, in order (instead of a dict's keys).
    marker, **line_kwargs
        Passed on to ``Axes.plot``.

    Returns
    -------
    matplotlib.axes.Axes

    Raises
    ------
    ValueError
        For no scores, a result that is not 2-D, or as many ``sizes`` or
        ``labels`` as there are not columns or results.
    ImportError
        Without matplotlib.

    Examples
    --------
    >>> import numpy as np, tovi
    >>> data = np.random.default_rng(0).normal(size=(100, 5))
    >>> scores = {"first two axes": tovi.rank_error(data, data[:, :2], k=[5, 10, 20]),
    ...           "last two axes": tovi.rank_error(data, data[:, 3:], k=[5, 10, 20])}
    >>> ax = tovi.plot_curve(scores, sizes=[5, 10, 20])
    >>> ax.get_xlabel()
    'neighbourhood size'
    """
    if isinstance(scores, dict):
        names, results = list(map(str, scores)), list(scores.values())
    elif isinstance(scores, (list, tuple)):
        names, results = [None] * len(scores), list(scores)
    else:
        names, results = [None], [scores]
    if not results:
        raise ValueError("no scores to plot")
    if labels is not None:
        labels = list(labels)
        if len(labels) != len(results):
            raise ValueError(f"{len(labels)} labels given for {len(results)} results")
        names = labels
    ax = _axes(ax)
    kinds = set()
    for name, result in zip(names, results):
        x, means, kind = _curve(result, sizes)
        kinds.add(kind)
        ax.plot(x, means, marker=marker, label=name, **line_kwargs)
    kind = kinds.pop() if len(kinds) == 1 else None
    ax.set_xlabel({"k": "neighbours k", "f": "neighbourhood fraction f"}.get(kind, "neighbourhood size"))
    ax.set_ylabel("mean rank error")
    if any(n is not None for n in names):
        _legend_outside(ax)
    return ax


def plot_embedding(points_2d: Any, scores_column: Any, *, ax: Any = None, cmap: str = "viridis", s: float = 20,
                   colorbar: bool = True, **scatter_kwargs: Any) -> Any:
    """Draw a 2-D embedding with every item coloured by its score.

    Items that lose their neighbours stand out, so it shows where the
    embedding tears or folds the data. Items without a score (NaN) are
    drawn as grey crosses, counted in a legend below the axes.

    Parameters
    ----------
    points_2d : array_like or DataFrame, shape (n_items, 2)
        The embedding's coordinates.
    scores_column : array_like or Series, shape (n_items,)
        One score per item: one column of a :func:`tovi.rank_error` result
        (a result with a single column is taken as it is).
    ax : matplotlib.axes.Axes, optional
        Where to draw; by default the current Axes.
    cmap, s, **scatter_kwargs
        Passed on to ``Axes.scatter``.
    colorbar : bool
        Add a colour bar labelled with the score.

    Returns
    -------
    matplotlib.axes.Axes

    Raises
    ------
    ValueError
        When ``points_2d`` is not of shape (n_items, 2), or ``scores_column``
        holds not one score per point.
    ImportError
        Without matplotlib.

    Examples
    --------
    >>> import numpy as np, tovi
    >>> data = np.random.default_rng(0).normal(size=(100, 5))
    >>> flat = data[:, :2]
    >>> scores = tovi.rank_error(data, flat, k=10)
    >>> ax = tovi.plot_embedding(flat, scores[:, 0])
    """
    points = np.asarray(points_2d, dtype=np.float64)
    if points.ndim != 2 or points.shape[1] != 2:
        raise ValueError(f"points_2d must have shape (n_items, 2), got {points.shape}")
    values = np.asarray(scores_column, dtype=np.float64)
    if values.ndim == 2 and values.shape[1] == 1:
        values = values[:, 0]
    if values.ndim != 1:
        raise ValueError(f"scores_column must be one score per item, got shape {values.shape}")
    if values.shape[0] != points.shape[0]:
        raise ValueError(f"{points.shape[0]} points but {values.shape[0]} scores")
    ax = _axes(ax)
    # Drawn from low score to high so that the badly kept items, the ones
    # worth seeing, are never hidden under well kept ones.
    missing = np.isnan(values)
    order = np.argsort(values, kind="stable")
    order = order[~missing[order]]
    art = ax.scatter(points[order, 0], points[order, 1], c=values[order], cmap=cmap, s=s,
                     **scatter_kwargs)
    _draw_missing(ax, points, missing, s=s)
    if colorbar:
        ax.figure.colorbar(art, ax=ax, label=_score_name(scores_column))
    ax.set_aspect("equal", adjustable="datalim")
    return ax


def _score_name(column):
    name = getattr(column, "name", None)
    if name is None:
        columns = getattr(column, "columns", None)
        name = columns[0] if columns is not None and len(columns) == 1 else None
    return f"rank error ({name})" if name is not None else "rank error"
