"""tovi on an AnnData object: the representations read from it by key, the
results written back into it the way scanpy's tools write theirs.

The public functions :func:`tovi.rank_error` and :func:`tovi.quality` hand an
``AnnData`` given as their first argument to this module. It takes the two
representations from the object (``embedding=`` an ``.obsm`` key,
``reference=`` an ``.obsm`` key or ``"X"``), makes the same call as on the
matrices, indexed by ``obs_names``, and, under ``key_added``, writes

- the per-item values as ``.obs`` columns ``{key_added}_{measure}_k{k}``
  (``_f{fraction}`` for fractions), NaN for items not scored;
- the curves, the scalars and the call's parameters in
  ``.uns[key_added]["rank_error"]``, ``.uns[key_added]["quality"]`` (or
  ``["shepard"]``, which has no per-item values): plain dicts of strings,
  numbers and arrays, which ``.h5ad`` files keep.

Where a call takes ``labels=``, it may name a column of ``.obs``.

anndata itself is never imported here: an ``AnnData`` can only exist once
its package is imported, so it is recognised through ``sys.modules``.
"""
from __future__ import annotations

import os
import sys
from typing import TYPE_CHECKING, Any, Callable

import numpy as np

if TYPE_CHECKING:  # pragma: no cover
    from anndata import AnnData

#: The default ``key_added``.
KEY = "tovi"


def is_anndata(data: object) -> bool:
    """Whether ``data`` is an ``anndata.AnnData`` (without importing anndata)."""
    module = sys.modules.get("anndata")
    kind = getattr(module, "AnnData", None) if module is not None else None
    return kind is not None and isinstance(data, kind)


def _available_memory() -> int | None:
    """Bytes of memory the system can still give (MemAvailable), or None."""
    try:
        with open("/proc/meminfo", encoding="ascii") as meminfo:
            for line in meminfo:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError, IndexError):
        pass
    try:
        return os.sysconf("SC_AVPHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    except (OSError, ValueError, AttributeError):
        return None


def _gib(nbytes: float) -> str:
    return f"{nbytes / 2**30:.1f} GiB" if nbytes >= 2**30 else f"{nbytes / 2**20:.1f} MiB"


def _densified(what: str, matrix: Any, obsm_keys: list[str]) -> np.ndarray:
    """A sparse matrix as a dense array of float64, once its size is known
    to fit: the item count is checked first, then the memory it will take."""
    from .api import _check_item_count

    rows, cols = matrix.shape
    _check_item_count(rows)
    need = rows * cols * 8
    free = _available_memory()
    hint = f"; pass reference= an .obsm key instead (this object has {', '.join(map(repr, obsm_keys))})" \
        if obsm_keys else "; store a smaller representation in .obsm (e.g. a PCA) and pass its key"
    if free is not None and need > free:
        raise MemoryError(f"{what} is sparse, {rows} x {cols}: as dense doubles it needs {_gib(need)}, "
                          f"and {_gib(free)} of memory is free{hint}")
    try:
        return np.asarray(matrix.toarray(), dtype=np.float64)
    except MemoryError:
        raise MemoryError(f"{what} is sparse, {rows} x {cols}: as dense doubles it needs {_gib(need)}, "
                          f"which could not be had{hint}") from None


def _representation(adata: AnnData, key: Any, argument: str) -> tuple[Any, str]:
    """(matrix, where it was found) for a key: "X" for .X, else an .obsm key."""
    if not isinstance(key, str):
        raise TypeError(f"with an AnnData, {argument}= names a representation: an .obsm key "
                        f"(e.g. 'X_umap') or 'X' for .X, got {type(key).__name__}")
    if key == "X":
        if adata.X is None:
            raise ValueError(f"{argument}='X', but this AnnData has no .X")
        return adata.X, ".X"
    if key not in adata.obsm:
        keys = list(adata.obsm.keys())
        raise KeyError(f"{argument}={key!r} is not a key of .obsm; it holds "
                       + (", ".join(map(repr, keys)) if keys else "nothing") + " (or give 'X' for .X)")
    return adata.obsm[key], f".obsm[{key!r}]"


def _frame(adata: AnnData, key: Any, argument: str) -> Any:
    """A representation as a DataFrame indexed by obs_names, so that the
    matrix call labels its rows (and reads ``items=`` as obs names)."""
    import pandas as pd

    matrix, where = _representation(adata, key, argument)
    sparse = sys.modules.get("scipy.sparse")
    if sparse is not None and sparse.issparse(matrix):
        matrix = _densified(where, matrix, list(adata.obsm.keys()))
    elif hasattr(matrix, "toarray") and not isinstance(matrix, np.ndarray):  # other sparse kinds
        matrix = _densified(where, matrix, list(adata.obsm.keys()))
    if isinstance(matrix, pd.DataFrame):
        matrix = matrix.to_numpy()
    values = np.asarray(matrix)
    if values.ndim == 1:
        values = values[:, None]
    return pd.DataFrame(values, index=adata.obs_names, copy=False)


def _labels(adata: AnnData, options: dict[str, Any]) -> dict[str, Any]:
    """The call's options with ``labels=`` a column's name read from .obs
    (a Series indexed by obs_names, so matched by name)."""
    name = options.get("labels")
    if not isinstance(name, str):
        return options
    if name not in adata.obs.columns:
        columns = list(adata.obs.columns)
        raise KeyError(f"labels={name!r} is not a column of .obs; it has "
                       + (", ".join(map(repr, columns[:20])) if columns else "none"))
    return {**options, "labels": adata.obs[name]}


def _check_key(key_added: Any) -> None:
    if key_added is not None and (not isinstance(key_added, str) or not key_added):
        raise TypeError(f"key_added must be a non-empty string or None, got {key_added!r}")


def _parameters(embedding: str, reference: str, options: dict[str, Any]) -> dict[str, Any]:
    """The call's parameters as an .h5ad file keeps them: None left out,
    sequences as arrays."""
    kept: dict[str, Any] = {"embedding": embedding, "reference": reference}
    for name, value in options.items():
        if value is None or name in ("n_jobs", "progress", "items", "module"):
            continue
        if name == "labels" and not isinstance(value, str):
            continue  # kept only as the name of an .obs column
        if isinstance(value, (list, tuple, np.ndarray)):
            value = np.asarray(value)
        elif isinstance(value, np.generic):
            value = value.item()
        kept[name] = value
    return kept


def _column(key_added: str, measure: str, size: str) -> str:
    """An .obs column name: ``tovi_trustworthiness_k10``, ``tovi_rank_error_f0.05``."""
    return f"{key_added}_{measure}_{size.replace('=', '')}"


def _write_obs(adata: AnnData, name: str, rows: Any, values: np.ndarray) -> None:
    """One .obs column: the values at the scored items' rows, NaN elsewhere."""
    if rows is None:
        column = np.asarray(values, dtype=np.float64)
    else:
        column = np.full(adata.n_obs, np.nan)
        column[rows] = values
    adata.obs[name] = column


def _scored_rows(adata: AnnData, index: Any) -> Any:
    """The rows of .obs that a result's index names, or None for every row
    in order (matched by obs name, so a subset lands on its own cells)."""
    if len(index) == adata.n_obs and index.equals(adata.obs_names):
        return None
    return adata.obs_names.get_indexer(index)


#: The further results a Quality may carry, stored when it has them.
_EXTRAS = ("scalars", "tied", "hits", "labelled", "scalars_se", "auc_se")


def _storable(value: Any) -> Any:
    """A result as an .h5ad file keeps it: a Series as a dict by its index
    (sizes k as "k10"), arrays and numbers as they are; None for none."""
    import pandas as pd

    if value is None:
        return None
    if isinstance(value, pd.Series):
        named = value.index.name == "k"
        return {f"k{key}" if named else str(key): (v.item() if isinstance(v, np.generic) else v)
                for key, v in value.items()}
    if isinstance(value, pd.DataFrame):
        return {str(column): value[column].to_numpy() for column in value.columns}
    if isinstance(value, np.generic):
        return value.item()
    return value


def _store(adata: AnnData, key_added: str, what: str, entry: dict[str, Any]) -> None:
    store = adata.uns.get(key_added)
    if not isinstance(store, dict):
        store = {}
    store = dict(store)
    store[what] = entry
    adata.uns[key_added] = store


def rank_error(adata: AnnData, score: Callable[..., Any], *, embedding: Any, reference: Any,
               key_added: str | None, options: dict[str, Any]) -> Any:
    """:func:`tovi.rank_error` on an AnnData: returns the scores as a
    DataFrame indexed by obs_names and, unless ``key_added`` is None, writes
    them into ``adata``."""
    _check_key(key_added)
    if embedding is None:
        raise TypeError("with an AnnData, give embedding= an .obsm key (e.g. 'X_umap')")
    x = _frame(adata, reference, "reference")
    if _several_keys(embedding):
        results = score(x, {key: _frame(adata, key, "embedding") for key in embedding}, **_labels(adata, options))
        if key_added is not None:
            for key in embedding:
                _write_rank_error(adata, results[key], f"{key_added}_{key}", key, reference, options)
        return results
    y = _frame(adata, embedding, "embedding")
    scores = score(x, y, **_labels(adata, options))
    if key_added is None:
        return scores
    _write_rank_error(adata, scores, key_added, embedding, reference, options)
    return scores


def _several_keys(embedding: Any) -> bool:
    """Whether ``embedding`` names several ``.obsm`` keys: a list or tuple of them."""
    return (isinstance(embedding, (list, tuple)) and len(embedding) > 0
            and all(isinstance(key, str) for key in embedding))


def _write_rank_error(adata: AnnData, scores: Any, key_added: str, embedding: Any, reference: Any,
                      options: dict[str, Any]) -> None:
    rows = _scored_rows(adata, scores.index)
    columns = []
    for label in scores.columns:
        name = _column(key_added, "rank_error", label)
        _write_obs(adata, name, rows, scores[label].to_numpy())
        columns.append(name)
    sizes = [float(label[2:]) for label in scores.columns]
    with np.errstate(all="ignore"):
        mean = np.nanmean(scores.to_numpy(), axis=0) if len(scores) else np.full(len(sizes), np.nan)
    entry = {
        "params": _parameters(embedding, reference, options),
        "columns": np.asarray(columns),
        # The curve: each size's mean over the scored items.
        "sizes": np.asarray(sizes),
        "size_kind": "k" if str(scores.columns[0]).startswith("k=") else "fraction",
        "mean": np.asarray(mean, dtype=np.float64),
        "n_scored": int(len(scores)),
    }
    _store(adata, key_added, "rank_error", entry)


def quality(adata: AnnData, measure: Callable[..., Any], *, embedding: Any, reference: Any,
            key_added: str | None, options: dict[str, Any]) -> Any:
    """:func:`tovi.quality` on an AnnData: returns the Quality (per-item
    rows indexed by obs_names) and, unless ``key_added`` is None, writes it
    into ``adata``."""
    _check_key(key_added)
    if embedding is None:
        raise TypeError("with an AnnData, give embedding= an .obsm key (e.g. 'X_umap')")
    x = _frame(adata, reference, "reference")
    if _several_keys(embedding):
        results = measure(x, {key: _frame(adata, key, "embedding") for key in embedding},
                          **_labels(adata, options))
        if key_added is not None:
            for key in embedding:
                _write_quality(adata, results[key], f"{key_added}_{key}", key, reference, options)
        return results
    y = _frame(adata, embedding, "embedding")
    result = measure(x, y, **_labels(adata, options))
    if key_added is None:
        return result
    _write_quality(adata, result, key_added, embedding, reference, options)
    return result


def _write_quality(adata: AnnData, result: Any, key_added: str, embedding: Any, reference: Any,
                   options: dict[str, Any]) -> None:
    entry: dict[str, Any] = {"params": _parameters(embedding, reference, options),
                             "n": int(result.n), "max_k": int(result.max_k),
                             "sums": np.asarray(result.sums, dtype=np.int64)}
    if result.curves is not None:
        entry["curves"] = {"K": result.curves.index.to_numpy(dtype=np.int64),
                           **{name: result.curves[name].to_numpy(dtype=np.float64)
                              for name in result.curves.columns}}
    if result.auc is not None:
        entry["auc"] = float(result.auc)
    if getattr(result, "curves_se", None) is not None:  # with sample=: the estimates' errors, and the items
        entry["curves_se"] = {name: result.curves_se[name].to_numpy(dtype=np.float64)
                              for name in result.curves_se.columns}
        entry["sample"] = np.asarray([str(label) for label in result.sample], dtype=object)
    for name in _EXTRAS:
        value = _storable(getattr(result, name, None))
        if value is not None:
            entry[name] = value
    if result.per_item is not None:
        table = result.per_item
        rows = _scored_rows(adata, table.index)
        columns = []
        for name, k in table.columns:
            column = _column(key_added, name, f"k{k}")
            _write_obs(adata, column, rows, table[(name, k)].to_numpy())
            columns.append(column)
        entry["columns"] = np.asarray(columns)
    _store(adata, key_added, "quality", entry)


#: What a Shepard result holds, stored as it is.
_SHEPARD = ("normalized_stress", "scale_normalized_stress", "scale", "pearson_r", "spearman_rho", "pairs",
            "left_out", "spearman_pairs", "spearman_sampled", "n", "histogram", "x_edges", "y_edges")


def shepard(adata: AnnData, figures: Callable[..., Any], *, embedding: Any, reference: Any,
            key_added: str | None, options: dict[str, Any]) -> Any:
    """:func:`tovi.shepard` on an AnnData: returns the Shepard result and,
    unless ``key_added`` is None, writes its figures, histogram and the
    call's parameters into ``.uns[key_added]["shepard"]`` (it has no
    per-item values)."""
    _check_key(key_added)
    if embedding is None:
        raise TypeError("with an AnnData, give embedding= an .obsm key (e.g. 'X_umap')")
    x = _frame(adata, reference, "reference")
    y = _frame(adata, embedding, "embedding")
    result = figures(x, y, **options)
    if key_added is None:
        return result
    entry: dict[str, Any] = {"params": _parameters(embedding, reference, options)}
    for name in _SHEPARD:
        value = _storable(getattr(result, name, None))
        if value is not None:
            entry[name] = value
    _store(adata, key_added, "shepard", entry)
    return result
