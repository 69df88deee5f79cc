"""report: one self-contained HTML page per comparison (docs/report.md), from
the results that quality, shepard and the nearest lists give: nothing on
the page is computed a second way."""
from __future__ import annotations

from pathlib import Path
from typing import TYPE_CHECKING, Any, Mapping, Sequence, Union

import numpy as np

from . import _report_page, _sides
from . import anndata as _anndata
from ._nearest import nearest_lists
from .api import Representation, _thread_count, available_cores
from .quality import _QualityCall, quality
from .shepard import BINS, shepard

if TYPE_CHECKING:  # pragma: no cover
    from anndata import AnnData

#: The per-item measures the maps are coloured by, as quality's per-item table names them.
MEASURES = ("trustworthiness", "continuity", "q_nx", "rank_error")

Embeddings = Union[Representation, str, Sequence[Any], Mapping[str, Any]]


def _named(embeddings: Any, anndata: bool) -> list[tuple[str, Any]]:
    """(name, representation) pairs from one, a list or a dict of them."""
    if isinstance(embeddings, Mapping):
        pairs = list(embeddings.items())
        for name, _ in pairs:
            if not isinstance(name, str) or not name:
                raise TypeError(f"embeddings given as a dict need names that are non-empty strings, got {name!r}")
    elif isinstance(embeddings, str) and anndata:
        pairs = [(embeddings, embeddings)]
    elif isinstance(embeddings, (list, tuple)) and embeddings and all(
            (anndata and isinstance(v, str)) or len(getattr(v, "shape", ())) >= 1 for v in embeddings):
        # A list of arrays or DataFrames (of keys, with an AnnData) is a list
        # of embeddings; a list of rows is one embedding.
        pairs = [(e if anndata and isinstance(e, str) else f"embedding {i + 1}", e) for i, e in enumerate(embeddings)]
    else:
        pairs = [("embedding", embeddings)]
    if not pairs:
        raise ValueError("embeddings is empty: give at least one representation to report on")
    names = [name for name, _ in pairs]
    twice = [name for name in names if names.count(name) > 1]
    if twice:
        raise ValueError(f"two embeddings are named {twice[0]!r}: give them distinct names (a dict)")
    return pairs


def _label_texts(labels: Any, n: int, index: Any) -> list[Any]:
    """The items' labels as the page shows them, in the items' order (None
    for an item without one), matched as quality matched them."""
    import pandas as pd

    from .api import _labels

    if isinstance(labels, pd.Series):
        series = labels
        items, given = _labels(index), _labels(series.index)
        if items is not None and given is not None:
            series = series.reindex(items)
    else:
        series = pd.Series(labels if isinstance(labels, (pd.Categorical, pd.Index))
                           else np.asarray(labels, dtype=object))
    return [None if pd.isna(v) else str(v) for v in series.array]


def _coordinates(side: Any) -> dict[str, Any] | None:
    """The map's two axes: the first two coordinates (a single one against
    0), missing ones NaN; None for a matrix of dissimilarities."""
    if side.layout != _sides.COORDINATES:
        return None
    values = np.asarray(side.values, dtype=np.float64)
    x = values[:, 0].copy()
    y = values[:, 1].copy() if values.shape[1] > 1 else np.zeros_like(x)
    from .api import MISSING

    for axis in (x, y):
        axis[axis == MISSING] = np.nan
    return {"x": _report_page.f64(x), "y": _report_page.f64(y)}


def _summary(q: Any, s: Any, k: int, labelled: bool) -> dict[str, Any]:
    row = q.curves.loc[k]
    tied = int(q.tied.loc[k]) if q.tied is not None else 0
    ties = None
    if tied:
        what = "1 item has" if tied == 1 else f"{tied} items have"
        ties = f"{what} tied neighbours at k = {k}: {'its' if tied == 1 else 'their'} values depend on the order " \
               "of the rows"
    figure = _report_page.number
    return {"T": figure(row["trustworthiness"]), "C": figure(row["continuity"]), "R_NX": figure(row["r_nx"]),
            "AUC": figure(q.auc), "K_max": figure(int(q.scalars["k_max"])) if np.isfinite(q.scalars["k_max"])
            else None, "Q_local": figure(q.scalars["q_local"]), "Q_global": figure(q.scalars["q_global"]),
            "MRRE_intrusion": figure(row["mrre_false"]), "MRRE_extrusion": figure(row["mrre_lost"]),
            "neighbourhood_hit": figure(row["neighbourhood_hit"]) if labelled else None,
            "stress": figure(s.normalized_stress), "scaled_stress": figure(s.scale_normalized_stress),
            "pearson": figure(s.pearson_r), "spearman": figure(s.spearman_rho), "ties": ties}


def _shepard_data(s: Any) -> dict[str, Any]:
    """The histogram row by reference bin (entry a * bins + b: d_X in bin a,
    d_Y in bin b); as doubles where a count outgrows 32 bits."""
    histogram = np.ascontiguousarray(s.histogram, dtype=np.int64)
    bins = histogram.shape[0]
    encode = _report_page.i32 if histogram.size == 0 or histogram.max() <= np.iinfo(np.int32).max \
        else _report_page.f64
    return {"bins": int(bins), "reference_range": [_report_page.number(s.x_low), _report_page.number(s.x_high)],
            "embedding_range": [_report_page.number(s.y_low), _report_page.number(s.y_high)],
            "histogram": encode(histogram.reshape(-1))}


def _curves(q: Any) -> dict[str, Any]:
    curves = q.curves
    return {"K": _report_page.i32(curves.index.to_numpy()), "R_NX": _report_page.f64(curves["r_nx"]),
            "T": _report_page.f64(curves["trustworthiness"]), "C": _report_page.f64(curves["continuity"])}


def report(reference: Representation | AnnData, embeddings: Embeddings, *, path: str | Path,
           labels: Any = None, k: int | None = None, metric: str = "euclidean", embedding_metric: str | None = None,
           n_jobs: int | None = 1, align: bool = False, bins: int = BINS, max_pairs: int | None = None,
           seed: int = 0, reference_key: str = "X", plotly_js: str | Path | None = None) -> Path:
    """Writes one self-contained HTML page that shows how well each embedding
    keeps the neighbourhoods of ``reference``.

    The page holds the summary table (T, C and R_NX at ``k``, the AUC,
    K_max, Q_local, Q_global, the MRRE, the neighbourhood hit with
    ``labels``, the Shepard figures and a note when ties decided anything),
    the curves (R_NX on a log K axis, T and C for K < n/2, with what a
    random embedding scores), a map of the items per embedding coloured by
    a chosen per-item measure (hover an item for its values, click it to
    mark its k nearest in the reference and in each embedding, the lost and
    the false ones highlighted), the Shepard diagram and the call's
    parameters. Its script, styles and data are inline: it opens offline
    and makes no request. Every number on it is what :func:`tovi.quality`
    (all K), :func:`tovi.shepard` and the module's nearest lists give.

    Parameters
    ----------
    reference : array_like, pandas.DataFrame or anndata.AnnData
        The reference, as for :func:`tovi.quality`; or an AnnData, whose
        ``reference_key`` is then the reference and whose ``.obsm`` keys
        ``embeddings`` names.
    embeddings : array_like, pandas.DataFrame, str, list or dict
        One embedding, a list of arrays or DataFrames (named "embedding 1",
        ...; with an AnnData, a list of keys, named by them) or a dict of name to embedding. The map
        shows the first two coordinates of each; an embedding given as a
        matrix of dissimilarities (``embedding_metric="precomputed"``) has
        no map.
    path : str or pathlib.Path
        The page to write: whole, to a temporary file beside it that is
        then renamed, so that a failure leaves what was there. A file this
        call reads (the template, plotly.js, a backed AnnData) is refused.
    labels : array_like, pandas.Series or str, optional
        A class label per item, as for :func:`tovi.quality` (with an
        AnnData, an ``.obs`` column's name): the neighbourhood hit, and the
        labels on the maps.
    k : int, optional
        The neighbourhood size of the summary, the per-item measures and
        the nearest lists (default 10, or n - 2 for fewer items).
    metric, embedding_metric, n_jobs, align
        As for :func:`tovi.quality`.
    bins, max_pairs, seed
        As for :func:`tovi.shepard`.
    reference_key : str, default "X"
        With an AnnData, the reference: ``"X"`` for ``.X`` or an ``.obsm`` key.
    plotly_js : str or pathlib.Path, optional
        The copy of plotly.js to inline; by default the one the variable
        ``TOVI_PLOTLY_JS`` names, else Debian's python3-plotly copy, else
        that of Python's plotly package (as every host looks).

    Returns
    -------
    pathlib.Path
        The page written.

    Raises
    ------
    TypeError, ValueError
        For any argument the measures cannot take, before anything is
        written; and a ``path`` that this call reads.
    FileNotFoundError
        When no plotly.js is found (install Python's ``plotly`` or Debian's
        ``python3-plotly``, or name one), a copy named is no file, or the
        folder of ``path`` does not exist.

    Examples
    --------
    >>> import os, tempfile, numpy as np, tovi
    >>> data = np.random.default_rng(0).normal(size=(300, 5))
    >>> folder = tempfile.mkdtemp()
    >>> page = tovi.report(data, {"first two": data[:, :2], "last two": data[:, 3:]}, k=10,
    ...                    path=os.path.join(folder, "report.html"))
    >>> page.name, page.stat().st_size > 10**6          # plotly.js and the data, inline
    ('report.html', True)
    """
    path = Path(path)
    inputs = [_report_page.template_path(), _report_page.plotting_script_path(plotly_js)]
    template = inputs[0].read_text(encoding="utf-8")
    plotting_script = inputs[1].read_text(encoding="utf-8")
    is_anndata = _anndata.is_anndata(reference)
    labels_name = labels if isinstance(labels, str) else getattr(labels, "name", None)
    pairs = _named(embeddings, is_anndata)
    if is_anndata:
        adata = reference
        if getattr(adata, "isbacked", False) and adata.filename is not None:
            inputs.append(Path(adata.filename))
        reference = _anndata._frame(adata, reference_key, "reference")
        pairs = [(name, _anndata._frame(adata, key, "embedding") if isinstance(key, str) else key)
                 for name, key in pairs]
        if isinstance(labels, str):
            labels = _anndata._labels(adata, {"labels": labels})["labels"]
    _report_page.refuse_inputs(path, inputs)
    if labels_name is not None and not isinstance(labels_name, str):
        labels_name = str(labels_name)

    if k is None:
        k = _default_k(reference, pairs[0][1], metric, embedding_metric)
    entries, reference_lists, first = [], None, None
    for name, embedding in pairs:
        q = quality(reference, embedding, k=k, metric=metric, embedding_metric=embedding_metric, n_jobs=n_jobs, align=align, labels=labels)
        size = q._sizes()[0]
        s = shepard(reference, embedding, metric=metric, embedding_metric=embedding_metric,
                    max_pairs=max_pairs, seed=seed, n_jobs=n_jobs, align=align, bins=bins)
        call = _QualityCall(reference, embedding, [size], metric, None, embedding_metric, align)
        threads = _thread_count(n_jobs, available_cores(), call.n)
        xlists, ylists = nearest_lists(call, size, threads, reference=reference_lists is None)
        if reference_lists is None:
            reference_lists, first = xlists, (call, threads, size)
        entries.append({
            "name": name,
            "coordinates": _coordinates(call.sides[1]),
            "neighbours": _report_page.i32(ylists.reshape(-1)),
            "summary": _summary(q, s, size, labels is not None),
            "curves": _curves(q),
            "per_item": {m: _report_page.f64(q.per_item[(m, size)].to_numpy()) for m in MEASURES},
            "shepard": _shepard_data(s),
        })
    call, threads, size = first
    n = call.n
    from . import __version__
    from .quality_plot import random_curves

    chance = random_curves(n, n - 2)
    index = call.index
    data = {
        "format": _report_page.FORMAT,
        "tovi_version": __version__,
        "parameters": {"k": int(size), "nitem": int(n), "metric_reference": metric,
                       "metric_embedding": embedding_metric if embedding_metric is not None else metric,
                       "threads": int(threads), "host": "python",
                       "labels": (labels_name or "given") if labels is not None else None,
                       "align": bool(align), "shepard_bins": int(bins),
                       "spearman_max_pairs": None if max_pairs is None else int(max_pairs), "seed": int(seed)},
        "items": {"names": None if index is None else [str(v) for v in index],
                  "labels": None if labels is None else _label_texts(labels, n, index)},
        "reference_neighbours": _report_page.i32(reference_lists.reshape(-1)),
        "random": {"K": _report_page.i32(np.arange(1, n - 1)), "R_NX": _report_page.f64(chance["r_nx"]),
                   "T": _report_page.f64(chance["trustworthiness"]), "C": _report_page.f64(chance["continuity"])},
        "embeddings": entries,
    }
    _report_page.write_whole(path, _report_page.page(data, template, plotting_script))
    return path


def _default_k(reference, embedding, metric, embedding_metric):
    """min(DEFAULT_K, n - 2): the summary's size when none is given."""
    from .api import DEFAULT_K

    xside, _, _, _ = _sides.prepare_sides(reference, embedding, metric, embedding_metric)
    return max(1, min(int(DEFAULT_K), xside.n - 2))
