"""tovi.shepard against scipy's pdist with pearsonr and spearmanr, on every
input the other calls take, with ties, few items, NaN, threads, the sample
of pairs by seed, the table every host shares, and the plot."""
import csv
import warnings

import numpy as np
import pandas as pd
import pytest
from scipy.spatial.distance import pdist, squareform
from scipy.stats import pearsonr, spearmanr

import tovi

from conftest import CASES_DIR, assert_same_bits, read_case_matrix

# tovi's metric names and scipy's.
SCIPY_METRICS = {"euclidean": "euclidean", "sqeuclidean": "sqeuclidean", "cosine": "cosine",
                 "correlation": "correlation", "manhattan": "cityblock", "chebyshev": "chebyshev"}


def scipy_figures(dx, dy):
    alpha = (dx * dy).sum() / (dy * dy).sum()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # scipy warns of constant input, and gives NaN as tovi does
        r = pearsonr(dx, dy)[0] if len(dx) >= 2 else np.nan
        rho = spearmanr(dx, dy)[0] if len(dx) >= 2 else np.nan
    return dict(normalized_stress=((dx - dy) ** 2).sum() / (dx * dx).sum(),
                scale_normalized_stress=((dx - alpha * dy) ** 2).sum() / (dx * dx).sum(),
                pearson_r=r, spearman_rho=rho)


def assert_matches_scipy(s, dx, dy, tol=1e-12):
    want = scipy_figures(dx, dy)
    for name, value in want.items():
        got = getattr(s, name)
        if np.isnan(value):
            assert np.isnan(got), name
        else:
            assert got == pytest.approx(value, abs=tol, rel=tol), name
    assert s.pairs == len(dx)


@pytest.fixture(scope="module")
def data():
    g = np.random.default_rng(3)
    x = g.normal(size=(150, 6))
    return x, x[:, :3] @ g.normal(size=(3, 3)) + 0.3 * g.normal(size=(150, 3))


@pytest.mark.parametrize("metric", sorted(SCIPY_METRICS))
def test_equals_scipy_for_every_metric(data, metric):
    x, y = data
    s = tovi.shepard(x, y, metric=metric)
    assert_matches_scipy(s, pdist(x, SCIPY_METRICS[metric]), pdist(y, SCIPY_METRICS[metric]))
    assert not s.spearman_sampled and s.spearman_pairs == s.pairs == 150 * 149 // 2


def test_equals_scipy_on_matrices_data_frames_and_mixed_sides(data):
    x, y = data
    dx, dy = pdist(x), pdist(y)
    for reference, metric in ((squareform(dx), "precomputed"), (pd.DataFrame(squareform(dx)), "precomputed"),
                              (pd.DataFrame(x), "euclidean")):
        s = tovi.shepard(reference, pd.DataFrame(y), metric=metric, embedding_metric="euclidean")
        assert_matches_scipy(s, dx, dy)
    # The embedding as a matrix, the reference as coordinates of another metric.
    s = tovi.shepard(x, squareform(dy), metric="manhattan", embedding_metric="precomputed")
    assert_matches_scipy(s, pdist(x, "cityblock"), dy)


def test_labelled_rows_are_paired_by_label(data):
    x, y = data
    labels = [f"item{i}" for i in range(len(x))]
    order = np.random.default_rng(0).permutation(len(x))
    xf = pd.DataFrame(x, index=labels)
    yf = pd.DataFrame(y, index=labels).iloc[order]
    with pytest.raises(ValueError):
        tovi.shepard(xf, yf)
    assert tovi.shepard(xf, yf, align=True).figures == tovi.shepard(x, y).figures


def test_ties_and_few_items():
    g = np.random.default_rng(5)
    # Integer coordinates of three levels: most distances tie on both sides.
    for n in (3, 4, 10, 60):
        x = g.integers(0, 3, size=(n, 2)).astype(float)
        y = g.integers(0, 3, size=(n, 1)).astype(float)
        s = tovi.shepard(x, y, metric="manhattan")
        assert_matches_scipy(s, pdist(x, "cityblock"), pdist(y, "cityblock"))
    # Two items: one pair, stress defined, no correlation.
    s = tovi.shepard(np.array([[0.0], [1.0]]), np.array([[0.0], [3.0]]))
    assert (s.normalized_stress, s.scale_normalized_stress, s.scale) == (4.0, 0.0, 1 / 3)
    assert np.isnan(s.pearson_r) and np.isnan(s.spearman_rho) and s.pairs == 1
    with pytest.raises(ValueError):
        tovi.shepard(np.zeros((1, 2)), np.zeros((1, 2)))


def test_a_scaled_copy_has_no_scaled_stress(data):
    x, _ = data
    s = tovi.shepard(x, 3 * x)
    assert s.scale == pytest.approx(1 / 3, rel=1e-14)
    assert s.scale_normalized_stress < 1e-14
    assert s.normalized_stress == pytest.approx(4.0, rel=1e-13)
    assert s.pearson_r == pytest.approx(1.0, abs=1e-14) and s.spearman_rho == 1.0


def test_pairs_with_dissimilarities_not_finite_are_left_out_with_a_warning(data):
    x, y = data
    # Coordinates whose distance overflows: the pairs of item 0 are infinite.
    far = x[:20].copy()
    far[0, 0] = 1e200
    far[1:, 0] = np.where(far[1:, 0] > 0, -1e200, far[1:, 0])
    dx = pdist(far)
    keep = np.isfinite(dx)
    assert 0 < (~keep).sum() < len(dx)
    with pytest.warns(UserWarning, match=f"{(~keep).sum()} of 190 pairs"):
        s = tovi.shepard(far, y[:20])
    assert s.left_out == (~keep).sum()
    assert s.pairs == keep.sum()
    # A matrix with a NaN or infinite entry is refused, as by every call.
    d = squareform(pdist(x[:20]))
    d[2, 5] = d[5, 2] = np.nan
    with pytest.raises(ValueError, match="finite number in every entry"):
        tovi.shepard(d, y[:20], metric="precomputed", embedding_metric="euclidean")
    # Missing coordinates: distances over the coordinates present in both
    # (scaled to all of them, as the module measures them).
    xm = x[:30].copy()
    xm[3, 1] = np.nan
    s = tovi.shepard(xm, y[:30])
    assert s.left_out == 0 and s.pairs == 435


def test_same_bits_for_every_thread_count(data):
    x, y = data
    one = tovi.shepard(x, y, max_pairs=2000, seed=4, n_jobs=1)
    for jobs in (2, 5, -1):
        many = tovi.shepard(x, y, max_pairs=2000, seed=4, n_jobs=jobs)
        assert_same_bits(np.array(list(many.figures.values())), np.array(list(one.figures.values())))
        assert (many.histogram == one.histogram).all() and many.spearman_pairs == one.spearman_pairs


def test_sample_of_pairs_by_seed(data):
    x, y = data
    whole = tovi.shepard(x, y)
    a, b = tovi.shepard(x, y, max_pairs=1000, seed=9), tovi.shepard(x, y, max_pairs=1000, seed=9)
    c = tovi.shepard(x, y, max_pairs=1000, seed=10)
    assert a.spearman_sampled and abs(a.spearman_pairs - 1000) < 150
    assert a.spearman_rho == b.spearman_rho and a.spearman_pairs == b.spearman_pairs
    assert (c.spearman_rho, c.spearman_pairs) != (a.spearman_rho, a.spearman_pairs)
    assert a.spearman_rho == pytest.approx(whole.spearman_rho, abs=0.1)
    # Only rho is sampled.
    assert a.normalized_stress == whole.normalized_stress and a.pearson_r == whole.pearson_r
    skipped = tovi.shepard(x, y, max_pairs=0)
    assert np.isnan(skipped.spearman_rho) and skipped.spearman_pairs == 0 and not skipped.spearman_sampled


def test_the_histogram_counts_every_pair(data):
    x, y = data
    s = tovi.shepard(x, y, bins=7)
    dx, dy = pdist(x), pdist(y)
    assert s.histogram.shape == (7, 7) and s.histogram.sum() == s.pairs
    assert (s.x_edges[0], s.x_edges[-1], s.y_edges[0], s.y_edges[-1]) == (dx.min(), dx.max(), dy.min(), dy.max())
    want, _, _ = np.histogram2d(dx, dy, bins=[s.x_edges, s.y_edges])
    assert (s.histogram == want).all()
    assert tovi.shepard(x, y, bins=0).histogram.shape == (0, 0)


@pytest.mark.parametrize("bad, error", [(dict(max_pairs=-1), ValueError), (dict(max_pairs=2 ** 31), ValueError),
                                        (dict(max_pairs=1.5), TypeError), (dict(seed=-1), ValueError),
                                        (dict(seed="a"), TypeError), (dict(bins=2000), ValueError),
                                        (dict(n_jobs=0), ValueError), (dict(metric="nope"), ValueError)])
def test_refusals(data, bad, error):
    x, y = data
    with pytest.raises(error):
        tovi.shepard(x, y, **bad)


def shared_rows():
    with open(CASES_DIR / "shepard.csv", newline="") as f:
        return list(csv.DictReader(f))


@pytest.mark.parametrize("row", shared_rows(), ids=lambda r: f"{r['case']}-{r['metric']}-{r['max_pairs']}")
def test_the_table_every_host_shares(row):
    x = read_case_matrix(CASES_DIR / f"{row['case']}.x.csv")
    y = read_case_matrix(CASES_DIR / f"{row['case']}.y.csv")
    s = tovi.shepard(x, y, metric=row["metric"], max_pairs=int(row["max_pairs"]), seed=int(row["seed"]))
    for name in ("normalized_stress", "scale_normalized_stress", "scale", "pearson_r", "spearman_rho"):
        assert_same_bits(np.array([getattr(s, name)]), np.array([float.fromhex(row[name])]), f" ({name})")
    assert (s.pairs, s.left_out, s.spearman_pairs) == tuple(int(row[k]) for k in ("pairs", "left_out", "spearman_pairs"))


def test_plot_draws_the_density_and_the_line(data, tmp_path):
    import matplotlib.pyplot as plt

    x, y = data
    s = tovi.shepard(x, y)
    ax = s.plot()
    assert ax.get_xlabel().startswith("reference") and len(ax.collections) == 1 and len(ax.lines) == 1
    line = ax.lines[0].get_xydata()
    assert line[1, 1] == pytest.approx(line[1, 0] / s.scale)
    ax.figure.savefig(tmp_path / "shepard.png")
    plt.close(ax.figure)
    with pytest.raises(ValueError, match="bins=0"):
        tovi.shepard(x, y, bins=0).plot()


def test_progress_counts_both_passes(data, capsys, monkeypatch):
    import tovi._ext as ext

    monkeypatch.setattr(ext, "_tqdm", lambda: None)  # the plain display on standard error
    x, y = data
    tovi.shepard(x, y, progress=True)
    assert "300/300 items" in capsys.readouterr().err


def test_docstring_examples_hold():
    import doctest
    import sys

    failed, tried = doctest.testmod(sys.modules["tovi.shepard"])  # tovi.shepard is the function
    assert failed == 0 and tried >= 3
