"""tovi.quality's mean relative rank errors, figures of the curves and tie
counts against a plain reference written from their definitions (on data
without ties, where the places are the ranks of the distances), and K_max,
Q_local, Q_global and mean R_NX against dimRed's formulas over a co-ranking
matrix."""
import math
import warnings

import numpy as np
import pytest

import tovi


def places(data):
    """r[i, j]: j's place among the other n - 1 items by squared distance
    from i (1 = nearest); 0 at i. Data without ties."""
    d = ((data[:, None, :] - data[None, :, :]) ** 2).sum(axis=2)
    n = len(data)
    r = np.zeros((n, n), dtype=np.int64)
    for i in range(n):
        order = [j for j in np.argsort(d[i], kind="stable") if j != i]
        r[i, order] = np.arange(1, n)
    return r


def reference_mrre(rx, ry):
    n = len(rx)
    false_nb, lost = [], []
    for k in range(1, n - 1):
        h = n * math.fsum(abs(n - 2 * a + 1) / a for a in range(1, k + 1))
        f, l = [], []
        for i in range(n):
            for j in range(n):
                if i == j:
                    continue
                diff = abs(int(rx[i, j]) - int(ry[i, j]))
                if ry[i, j] <= k:
                    f.append(diff / rx[i, j])
                if rx[i, j] <= k:
                    l.append(diff / ry[i, j])
        false_nb.append(math.fsum(f) / h)
        lost.append(math.fsum(l) / h)
    return np.array(false_nb), np.array(lost)


def dimred_figures(rx, ry):
    """dimRed's Q_NX from the co-ranking matrix, then its K_max (which.max
    of LCMC), Q_local, Q_global and mean R_NX."""
    n = len(rx)
    co = np.zeros((n - 1, n - 1))
    off = ~np.eye(n, dtype=bool)
    np.add.at(co, (rx[off] - 1, ry[off] - 1), 1)
    ks = np.arange(1, n)
    qnx = np.array([co[:k, :k].sum() for k in ks]) / (ks * n)
    lcmc = qnx - ks / (n - 1)
    k_max = int(np.argmax(lcmc)) + 1
    rnx = ((n - 1) * qnx[:-1] - ks[:-1]) / (n - 1 - ks[:-1])
    return {"k_max": k_max, "q_local": qnx[:k_max].mean(), "q_global": qnx[k_max:].mean(),
            "mean_r_nx": rnx.mean()}


@pytest.mark.parametrize("n, seed", [(3, 1), (4, 2), (9, 3), (31, 4), (60, 5)])
def test_mrre_and_figures_match_their_definitions(n, seed):
    rng = np.random.default_rng(seed)
    x = rng.normal(size=(n, 4))
    y = np.column_stack([x[:, 0] + 0.3 * rng.normal(size=n), rng.normal(size=n)])
    rx, ry = places(x), places(y)
    q = tovi.quality(x, y, metric="sqeuclidean", n_jobs=2)
    false_nb, lost = reference_mrre(rx, ry)
    np.testing.assert_allclose(q.curves["mrre_false"].to_numpy(), false_nb, rtol=0, atol=1e-12)
    np.testing.assert_allclose(q.curves["mrre_lost"].to_numpy(), lost, rtol=0, atol=1e-12)
    peer = dimred_figures(rx, ry)
    assert list(q.scalars.index) == ["auc", "mean_r_nx", "k_max", "q_local", "q_global"]
    assert q.scalars["auc"] == q.auc
    assert q.scalars["k_max"] == peer["k_max"]
    for name in ("q_local", "q_global", "mean_r_nx"):
        assert q.scalars[name] == pytest.approx(peer[name], abs=1e-12), name


def test_kept_order_has_no_rank_error_and_the_same_bits_on_any_threads():
    x = np.random.default_rng(8).normal(size=(70, 3))
    same = tovi.quality(x, x * 2.0)
    assert (same.curves["mrre_false"] == 0).all() and (same.curves["mrre_lost"] == 0).all()
    assert same.scalars["q_global"] == 1.0
    y = x[:, :2]
    one = tovi.quality(x, y, k=[5, 20], n_jobs=1)
    for jobs in (2, 5):
        other = tovi.quality(x, y, k=[5, 20], n_jobs=jobs)
        assert other.curves.equals(one.curves) and other.scalars.equals(one.scalars)


def test_shorter_curves_have_nan_figures_and_subsets_none():
    x = np.random.default_rng(9).normal(size=(30, 3))
    short = tovi.quality(x, x[:, :2], max_k=5)
    assert short.scalars.isna().all()
    assert tovi.quality(x, x[:, :2], k=3, items=[1, 2]).scalars is None


def test_ties_at_an_edge_are_counted_flagged_and_warned():
    # Points on a line at 0, 1, 2, 3, 5: the items at 1 and 2 have their
    # two nearest at one distance (k = 1), the one at 3 its second and
    # third (k = 2); none ties at k = 3.
    line = np.array([[0.0], [1.0], [2.0], [3.0], [5.0]])
    with pytest.warns(tovi.TiedNeighboursWarning) as caught:
        q = tovi.quality(line, line, k=[1, 2, 3])
    said = sorted(str(w.message) for w in caught)
    assert said == ["1 item has tied neighbours at k = 2: its values depend on the order of the rows",
                    "2 items have tied neighbours at k = 1: their values depend on the order of the rows"]
    assert q.tied.to_dict() == {1: 2, 2: 1, 3: 0}
    assert q.per_item[("tied", 1)].tolist() == [0.0, 1.0, 1.0, 0.0, 0.0]
    assert q.per_item[("tied", 2)].tolist() == [0.0, 0.0, 0.0, 1.0, 0.0]
    # Without ties nothing is said.
    x = np.random.default_rng(3).normal(size=(40, 3))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        clean = tovi.quality(x, x[:, :2], k=[1, 10])
    assert clean.tied.to_dict() == {1: 0, 10: 0}
