"""The worked example (python/examples/digits_anndata.py): scikit-learn's
digits as cells in an AnnData, a t-SNE judged against its PCA. Run as a user
runs it; what it reports and saves is checked against the matrix calls."""
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

from conftest import assert_same_bits

SCRIPT = Path(__file__).resolve().parents[1] / "examples" / "digits_anndata.py"

if os.environ.get("TOVI_NEED_ANNDATA"):
    import anndata
else:
    anndata = pytest.importorskip("anndata")
pytest.importorskip("sklearn")

import tovi  # noqa: E402


def test_the_example_judges_the_tsne_and_saves_its_results(tmp_path):
    # Two OpenMP threads for scikit-learn's t-SNE: its threads spin while
    # they wait, so one per core on a machine loaded by the other tests
    # takes minutes where two take seconds.
    env = dict(os.environ, PYTHONPATH=str(Path(tovi.__file__).resolve().parents[1]), MPLBACKEND="Agg",
               OMP_NUM_THREADS="2")
    run = subprocess.run([sys.executable, str(SCRIPT), str(tmp_path / "out")], env=env, cwd=tmp_path,
                         capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0] == "1797 cells x 64 pixels; .obsm: X_pca, X_pc12, X_tsne"
    assert "t-SNE keeps the PCA's neighbourhoods best (AUC of R_NX over log K)" in lines
    assert any(line.startswith("mean trustworthiness per digit, worst first: ") for line in lines)
    assert any(line.startswith("in the PCA itself, ") for line in lines)
    for name in ("quality.png", "trustworthiness_map.png"):
        assert (tmp_path / "out" / name).stat().st_size > 10_000, name

    saved = anndata.read_h5ad(tmp_path / "out" / "digits.h5ad")
    pca, tsne = saved.obsm["X_pca"], saved.obsm["X_tsne"]
    q = tovi.quality(pca, tsne, k=10, key_added=None)
    assert_same_bits(saved.obs["tovi_tsne_trustworthiness_k10"].to_numpy(), q.per_item[("trustworthiness", 10)])
    assert saved.uns["tovi_tsne"]["quality"]["auc"] == q.auc
    assert saved.uns["tovi_tsne"]["quality"]["auc"] > saved.uns["tovi_pc12"]["quality"]["auc"]
    assert_same_bits(saved.obs["tovi_tsne_rank_error_k50"].to_numpy(), tovi.rank_error(pca, tsne, k=50)[:, 0])
    assert list(saved.uns["tovi_tsne"]["rank_error"]["params"]["k"]) == [10, 50]
    labelled = tovi.quality(pca, tsne, k=10, labels=saved.obs["digit"])
    assert_same_bits(saved.obs["tovi_tsne_neighbourhood_hit_k10"].to_numpy(),
                     labelled.per_item[("neighbourhood_hit", 10)])
    assert saved.uns["tovi_tsne"]["quality"]["params"]["labels"] == "digit"
