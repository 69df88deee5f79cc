"""quality(..., sample=m, seed=s): the sampled curves against a plain
estimate from the full call's per-item values, every item as the whole
call, the seed's draw, the refusals, and whether the exact curves lie within
the standard errors."""
import numpy as np
import pandas as pd
import pytest

import tovi
from conftest import assert_same_bits


def _data(n, seed=0):
    rng = np.random.default_rng(seed)
    x = rng.normal(size=(n, 5))
    return x, x[:, :2] + 0.7 * rng.normal(size=(n, 2))


def test_every_item_gives_the_whole_call_and_no_error():
    x, y = _data(80)
    full = tovi.quality(x, y, k=[5, 20])
    s = tovi.quality(x, y, k=[5, 20], sample=80, seed=4, n_jobs=3)
    assert_same_bits(s.curves.to_numpy(), full.curves.to_numpy())
    assert_same_bits(s.scalars.to_numpy(), full.scalars.to_numpy())
    assert s.auc == full.auc and s.auc_se == 0
    assert (s.curves_se.to_numpy() == 0).all()
    assert s.scalars_se.eq(0).all()
    assert_same_bits(s.per_item.to_numpy(), full.per_item.to_numpy())
    assert list(s.sample) == list(range(80))
    assert "estimated from a sample of 80 items" in repr(s)


def test_estimates_are_sample_means_of_the_items_terms():
    # At K = k the curves' per-item terms are the per-item T, C and q_nx:
    # the estimate is their mean, the SE a sample mean's without replacement.
    n, m = 200, 30
    x, y = _data(n, 1)
    sizes = [3, 40, 150]
    full = tovi.quality(x, y, k=sizes)
    s = tovi.quality(x, y, k=sizes, sample=m, seed=9)
    rows = full.per_item.loc[s.sample]
    pd.testing.assert_frame_equal(s.per_item, rows)
    for measure, curve in [("trustworthiness", "trustworthiness"), ("continuity", "continuity"), ("q_nx", "q_nx")]:
        for k in sizes:
            values = rows[(measure, k)].to_numpy()
            se = np.sqrt((1 - m / n) * values.var(ddof=1) / m)
            assert s.curves.loc[k, curve] == pytest.approx(values.mean(), abs=1e-12)
            assert s.curves_se.loc[k, curve] == pytest.approx(se, rel=1e-9, abs=1e-14)


def test_seed_draws_the_same_items_everywhere_and_labels_them():
    x, y = _data(50, 2)
    frame = pd.DataFrame(x, index=[f"cell{i}" for i in range(50)])
    a = tovi.quality(frame, y, sample=7, seed=11)
    b = tovi.quality(x, y, sample=7, seed=11, n_jobs=2)
    c = tovi.quality(x, y, sample=7, seed=12)
    assert list(a.sample) == [f"cell{i}" for i in b.sample]
    assert list(b.sample) != list(c.sample)
    assert_same_bits(a.curves.to_numpy(), b.curves.to_numpy())
    assert_same_bits(a.curves_se.to_numpy(), b.curves_se.to_numpy())
    assert a.per_item is None and b.sample.is_monotonic_increasing


@pytest.mark.parametrize("options, error, says", [
    (dict(sample=1), ValueError, "sample=1: a sample of 1 items is too small: the standard errors need at least 2"),
    (dict(sample=21), ValueError, "sample=21: a sample of 21 items is more than the 20 items"),
    (dict(sample=2.5), TypeError, "sample must be a whole number"),
    (dict(sample=5, seed=-1), ValueError, "seed must be a whole number from 0 to 2"),
    (dict(sample=5, items=[1, 2]), ValueError, "give items= or sample=, not both"),
    (dict(sample=5, labels=list("ab") * 10), ValueError, "labels= without sample="),
])
def test_refusals(options, error, says):
    x, y = _data(20)
    with pytest.raises(error, match=says.replace("^", r"\^")):
        tovi.quality(x, y, **options)


def test_short_curves_have_no_figures():
    x, y = _data(60)
    s = tovi.quality(x, y, sample=10, max_k=15)
    assert s.curves.shape == (15, 7) and s.auc is None and s.scalars.isna().all()


def test_exact_curves_lie_within_four_standard_errors():
    n = 1500
    x, y = _data(n, 3)
    exact = tovi.quality(x, y, n_jobs=4).curves
    for seed in (1, 2):
        s = tovi.quality(x, y, sample=150, seed=seed, n_jobs=4)
        for curve in ("trustworthiness", "continuity", "r_nx"):
            inside = (s.curves[curve] - exact[curve]).abs() <= 4 * s.curves_se[curve] + 1e-12
            assert inside.mean() >= 0.95, (curve, seed)


def test_anndata_keeps_the_errors_and_the_sampled_rows(tmp_path):
    anndata = pytest.importorskip("anndata")
    x, y = _data(60, 5)
    cells = anndata.AnnData(x)
    cells.obsm["X_flat"] = y
    q = tovi.quality(cells, embedding="X_flat", k=5, sample=10, seed=2)
    stored = cells.uns["tovi"]["quality"]
    assert stored["auc_se"] == q.auc_se and list(stored["sample"]) == [str(i) for i in q.sample]
    assert_same_bits(stored["curves_se"]["trustworthiness"], q.curves_se["trustworthiness"].to_numpy())
    assert cells.obs["tovi_trustworthiness_k5"].notna().sum() == 10
    cells.write_h5ad(tmp_path / "cells.h5ad")
    assert "curves_se" in anndata.read_h5ad(tmp_path / "cells.h5ad").uns["tovi"]["quality"]
