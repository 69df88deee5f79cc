"""rank_error and quality on an AnnData: the representations read by key,
the results written into .obs and .uns, equal to the call on the matrices to
the bit, and kept by an .h5ad file."""
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

from conftest import assert_same_bits

if os.environ.get("TOVI_NEED_ANNDATA"):
    import anndata  # the tests' venv has it: a missing one is a fault there
else:
    anndata = pytest.importorskip("anndata")

import pandas as pd  # noqa: E402
import scipy.sparse as sp  # noqa: E402

import tovi  # noqa: E402
from tovi import anndata as tovi_anndata  # noqa: E402


def cells(n=90, genes=30, seed=4):
    """Counts-like .X in float32 (as single-cell data are kept), a PCA and a
    2-D embedding in .obsm, cells named as a reader names them."""
    g = np.random.default_rng(seed)
    x = g.poisson(2.0, size=(n, genes)).astype(np.float32)
    centred = x - x.mean(axis=0)
    pca = np.linalg.svd(centred, full_matrices=False)[0][:, :8] * 10
    umap = pca[:, :2] + g.normal(scale=0.3, size=(n, 2))
    adata = anndata.AnnData(X=x, obs=pd.DataFrame(index=[f"cell-{i:03d}" for i in range(n)]))
    adata.obsm["X_pca"] = pca
    adata.obsm["X_umap"] = umap
    return adata


@pytest.fixture(params=["dense", "sparse"])
def adata(request):
    a = cells()
    if request.param == "sparse":
        a.X = sp.csr_matrix(a.X)
    return a


def dense(m):
    return m.toarray() if sp.issparse(m) else np.asarray(m)


@pytest.mark.parametrize("reference", ["X", "X_pca"])
@pytest.mark.parametrize("sizes", [dict(k=[5, 20]), dict(fractions=[0.1, 0.25])])
def test_rank_error_writes_the_matrix_call_into_obs(adata, reference, sizes):
    x = dense(adata.X) if reference == "X" else adata.obsm[reference]
    expected = tovi.rank_error(x, adata.obsm["X_umap"], **sizes)
    scores = tovi.rank_error(adata, embedding="X_umap", reference=reference, **sizes)
    assert list(scores.index) == list(adata.obs_names)
    assert_same_bits(scores.to_numpy(), expected)
    labels = [f"k{k}" for k in sizes["k"]] if "k" in sizes else [f"f{f!r}" for f in sizes["fractions"]]
    for c, label in enumerate(labels):
        assert_same_bits(adata.obs[f"tovi_rank_error_{label}"].to_numpy(), expected[:, c])
    stored = adata.uns["tovi"]["rank_error"]
    assert stored["params"]["embedding"] == "X_umap" and stored["params"]["reference"] == reference
    assert_same_bits(stored["mean"], expected.mean(axis=0))
    assert list(stored["columns"]) == [f"tovi_rank_error_{label}" for label in labels]


def test_quality_writes_per_item_columns_curves_and_scalars(adata):
    expected = tovi.quality(dense(adata.X), adata.obsm["X_umap"], k=[10, 30], metric="cosine")
    q = tovi.quality(adata, embedding="X_umap", k=[10, 30], metric="cosine", key_added="umap_vs_x")
    assert_same_bits(q.curves.to_numpy(), expected.curves.to_numpy())
    for measure in ("trustworthiness", "continuity", "q_nx", "rank_error"):
        for k in (10, 30):
            assert_same_bits(adata.obs[f"umap_vs_x_{measure}_k{k}"].to_numpy(),
                             expected.per_item[(measure, k)].to_numpy())
    stored = adata.uns["umap_vs_x"]["quality"]
    assert stored["auc"] == expected.auc
    assert_same_bits(stored["curves"]["r_nx"], expected.curves["r_nx"].to_numpy())
    assert (stored["curves"]["K"] == np.arange(1, adata.n_obs - 1)).all()
    assert (stored["sums"] == expected.sums).all()
    assert stored["params"]["metric"] == "cosine" and list(stored["params"]["k"]) == [10, 30]
    assert "tovi" not in adata.uns


def test_both_calls_share_one_key_and_survive_an_h5ad_file(tmp_path):
    adata = cells()
    tovi.rank_error(adata, embedding="X_umap", reference="X_pca", k=[5, 15])
    tovi.quality(adata, embedding="X_umap", reference="X_pca", k=15, max_k=40)
    path = tmp_path / "cells.h5ad"
    adata.write_h5ad(path)
    back = anndata.read_h5ad(path)
    assert set(back.uns["tovi"]) == {"rank_error", "quality"}
    for column in adata.obs.columns:
        assert_same_bits(back.obs[column].to_numpy(), adata.obs[column].to_numpy(), f" ({column})")
    def same(read, written, where):
        if isinstance(written, dict):
            assert set(read) == set(written), where
            for name, value in written.items():
                same(read[name], value, where + (name,))
            return
        read, written = np.asarray(read), np.asarray(written)
        if written.dtype.kind == "U":  # strings come back as objects
            assert read.tolist() == written.tolist(), where
            return
        nan = written.dtype.kind in "fc"
        assert read.dtype.kind == written.dtype.kind and np.array_equal(read, written, equal_nan=nan), where

    same(back.uns["tovi"], adata.uns["tovi"], ())
    assert "auc" not in back.uns["tovi"]["quality"]  # the curves stop at max_k=40: no AUC to keep


def test_items_are_obs_names_and_the_others_stay_nan():
    adata = cells()
    chosen = ["cell-050", "cell-007", "cell-033"]
    full = tovi.rank_error(adata.obsm["X_pca"], adata.obsm["X_umap"], k=10)
    scores = tovi.rank_error(adata, embedding="X_umap", reference="X_pca", k=10, items=chosen)
    assert list(scores.index) == chosen
    column = adata.obs["tovi_rank_error_k10"]
    rows = [adata.obs_names.get_loc(c) for c in chosen]
    assert_same_bits(column.iloc[rows].to_numpy(), full[rows, 0])
    assert column.drop(chosen).isna().all()
    q = tovi.quality(adata, embedding="X_umap", reference="X_pca", k=10, items=chosen)
    assert q.curves is None and "curves" not in adata.uns["tovi"]["quality"]
    assert adata.obs["tovi_trustworthiness_k10"].notna().sum() == 3


def test_key_added_none_writes_nothing():
    adata = cells()
    before_obs, before_uns = adata.obs.copy(), dict(adata.uns)
    scores = tovi.rank_error(adata, embedding="X_umap", k=5, key_added=None)
    q = tovi.quality(adata, embedding="X_umap", reference="X_pca", k=5, key_added=None)
    assert scores.shape == (adata.n_obs, 1) and len(q.per_item) == adata.n_obs
    pd.testing.assert_frame_equal(adata.obs, before_obs)
    assert dict(adata.uns) == before_uns


@pytest.mark.parametrize("call,error,words", [
    (lambda a: tovi.rank_error(a, embedding="X_tsne"), KeyError, "'X_tsne' is not a key of .obsm; it holds 'X_pca', 'X_umap'"),
    (lambda a: tovi.rank_error(a, reference="X_pca"), TypeError, "give embedding= an .obsm key"),
    (lambda a: tovi.quality(a, embedding="X_umap", reference=3), TypeError, "names a representation"),
    (lambda a: tovi.rank_error(a, embedding="X_umap", key_added=""), TypeError, "key_added must be"),
    (lambda a: tovi.rank_error(a.obsm["X_pca"], a.obsm["X_umap"], reference=a.obsm["X_pca"]), TypeError,
     "got the reference twice"),
    (lambda a: tovi.quality(a.obsm["X_pca"], "X_umap"), TypeError, "only from an AnnData"),
])
def test_refusals_name_the_key_or_argument(call, error, words):
    adata = cells(n=20)
    with pytest.raises(error) as caught:
        call(adata)
    assert words in str(caught.value)
    assert not [c for c in adata.obs.columns if c.startswith("tovi")]


def test_a_sparse_x_too_large_for_memory_is_refused_naming_what_it_needs(monkeypatch):
    adata = cells()
    adata.X = sp.csr_matrix(adata.X)
    monkeypatch.setattr(tovi_anndata, "_available_memory", lambda: 4096)
    with pytest.raises(MemoryError) as caught:
        tovi.rank_error(adata, embedding="X_umap", k=5)
    need = adata.n_obs * adata.n_vars * 8 / 2**20
    assert f"sparse, 90 x 30: as dense doubles it needs {need:.1f} MiB" in str(caught.value)
    assert "pass reference= an .obsm key instead (this object has 'X_pca', 'X_umap')" in str(caught.value)


def test_the_matrix_calls_keep_their_forms_and_never_import_anndata():
    code = """
import sys, numpy as np, tovi
x = np.random.default_rng(0).normal(size=(30, 4))
a = tovi.rank_error(x, x[:, :2], k=5)
b = tovi.rank_error(reference=x, embedding=x[:, :2], k=5)
c = tovi.rank_error(x, embedding=x[:, :2], k=5)
assert (a == b).all() and (a == c).all()
tovi.quality(reference=x, embedding=x[:, :2], k=5)
assert "anndata" not in sys.modules, "tovi imported anndata"
"""
    env = dict(os.environ, PYTHONPATH=str(Path(tovi.__file__).resolve().parents[1]))
    subprocess.run([sys.executable, "-c", code], check=True, env=env)


def test_labels_name_an_obs_column_matched_by_obs_name():
    adata = cells()
    g = np.random.default_rng(9)
    kinds = pd.Categorical(g.choice(["B", "T", "NK"], size=adata.n_obs))
    adata.obs["cell_type"] = kinds
    expected = tovi.quality(adata.obsm["X_pca"], adata.obsm["X_umap"], k=10, labels=np.asarray(kinds))
    # The same cells in another order: labels follow their cells, not their rows.
    shuffled = adata[g.permutation(adata.n_obs)].copy()
    q = tovi.quality(shuffled, embedding="X_umap", reference="X_pca", k=10, labels="cell_type")
    rows = [adata.obs_names.get_loc(c) for c in shuffled.obs_names]
    for measure in ("neighbourhood_hit", "neighbourhood_hit_reference"):
        assert_same_bits(shuffled.obs[f"tovi_{measure}_k10"].to_numpy(),
                         expected.per_item[(measure, 10)].to_numpy()[rows])
        assert_same_bits(shuffled.uns["tovi"]["quality"]["curves"][measure], expected.curves[measure].to_numpy())
    stored = shuffled.uns["tovi"]["quality"]
    assert stored["params"]["labels"] == "cell_type" and stored["labelled"] == adata.n_obs
    assert (stored["hits"] == expected.hits).all()
    with pytest.raises(KeyError, match="labels='celltype' is not a column of .obs; it has 'cell_type'"):
        tovi.quality(adata, embedding="X_umap", k=10, labels="celltype")


@pytest.mark.skipif(not hasattr(tovi, "shepard"), reason="no shepard() in this version")
def test_shepard_writes_its_figures_into_uns_and_an_h5ad_file(tmp_path):
    adata = cells()
    expected = tovi.shepard(adata.obsm["X_pca"], adata.obsm["X_umap"], bins=10)
    s = tovi.shepard(adata, embedding="X_umap", reference="X_pca", bins=10, key_added="shep")
    assert s.pearson_r == expected.pearson_r
    path = tmp_path / "cells.h5ad"
    adata.write_h5ad(path)
    for stored in (adata.uns["shep"]["shepard"], anndata.read_h5ad(path).uns["shep"]["shepard"]):
        for name in ("normalized_stress", "scale_normalized_stress", "scale", "pearson_r", "spearman_rho"):
            assert_same_bits(np.array([stored[name]]), np.array([getattr(expected, name)]), f" ({name})")
        assert (stored["histogram"] == expected.histogram).all()
        assert stored["pairs"] == expected.pairs and bool(stored["spearman_sampled"]) == expected.spearman_sampled
        assert stored["params"]["bins"] == 10 and stored["params"]["reference"] == "X_pca"
    assert not [c for c in adata.obs.columns if c.startswith("shep")]


def test_several_obsm_keys_are_written_each_under_its_own_key():
    adata = cells()
    adata.obsm["X_flat"] = adata.obsm["X_pca"][:, :1].copy()
    keys = ["X_umap", "X_flat"]
    scores = tovi.rank_error(adata, embedding=keys, reference="X_pca", k=[5, 10])
    measured = tovi.quality(adata, embedding=keys, reference="X_pca", k=[10])
    assert list(scores) == keys and list(measured) == keys
    for key in keys:
        one = tovi.rank_error(adata, embedding=key, reference="X_pca", k=[5, 10], key_added=None)
        pd.testing.assert_frame_equal(scores[key], one)
        assert_same_bits(adata.obs[f"tovi_{key}_rank_error_k10"].to_numpy(), one["k=10"].to_numpy())
        assert adata.uns[f"tovi_{key}"]["rank_error"]["params"]["embedding"] == key
        single = tovi.quality(adata, embedding=key, reference="X_pca", k=[10], key_added=None)
        assert np.array_equal(measured[key].sums, single.sums)
        assert adata.uns[f"tovi_{key}"]["quality"]["auc"] == single.auc
    assert "tovi" not in adata.uns
