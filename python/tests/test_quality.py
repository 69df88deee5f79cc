"""tovi.quality: scikit-learn's trustworthiness as the peer on data without
ties, the per-item values against rank_error and the curves, the same bits
on any number of threads, and the argument checks."""
import math

import numpy as np
import pandas as pd
import pytest

import tovi
from tovi.quality import _add_sums

sklearn_manifold = pytest.importorskip("sklearn.manifold")


def ulps_apart(a, b):
    return abs(a - b) / math.ulp(max(abs(a), abs(b)))


@pytest.mark.parametrize("n, xdim, seed", [(20, 3, 1), (57, 5, 2), (120, 8, 3), (201, 4, 4)])
def test_trustworthiness_and_continuity_are_scikit_learns(n, xdim, seed):
    # Continuous random coordinates: no two distances tie, so every ranking
    # agrees and the two computations differ only in their last rounding.
    rng = np.random.default_rng(seed)
    x = rng.normal(size=(n, xdim))
    y = x[:, :2] + rng.normal(scale=0.5, size=(n, 2))
    q = tovi.quality(x, y)
    worst = 0.0
    for k in range(1, (n + 1) // 2):  # every K < n / 2
        trust = sklearn_manifold.trustworthiness(x, y, n_neighbors=k)
        cont = sklearn_manifold.trustworthiness(y, x, n_neighbors=k)
        worst = max(worst, ulps_apart(q.curves.loc[k, "trustworthiness"], trust),
                    ulps_apart(q.curves.loc[k, "continuity"], cont))
    assert worst <= 4, worst


def test_per_item_values_average_to_the_curves_and_carry_rank_error():
    rng = np.random.default_rng(5)
    x = rng.integers(0, 3, size=(90, 4)).astype(float)  # many ties
    y = rng.integers(0, 4, size=(90, 2)).astype(float)
    with pytest.warns(tovi.TiedNeighboursWarning):
        q = tovi.quality(x, y, k=[1, 30, 44, 45, 88])
    for k in [1, 30, 44, 45, 88]:  # 44 and 45: on both sides of n / 2
        for measure, curve in [("trustworthiness", "trustworthiness"), ("continuity", "continuity"),
                               ("q_nx", "q_nx")]:
            assert q.per_item[(measure, k)].mean() == pytest.approx(q.curves.loc[k, curve], abs=1e-13)
    scores = tovi.rank_error(x, y, k=[1, 30, 44, 45, 88])
    np.testing.assert_array_equal(q.per_item["rank_error"].to_numpy(), scores)


def test_kept_neighbourhoods_score_one_and_reversed_ones_less():
    rng = np.random.default_rng(6)
    x = rng.normal(size=(60, 3))
    same = tovi.quality(x, 2 * x + 1)  # the same distances' order
    assert same.auc == 1.0
    assert (same.curves[["trustworthiness", "continuity", "q_nx", "r_nx"]] == 1.0).all().all()
    shuffled = tovi.quality(x, rng.permutation(x))
    assert abs(shuffled.auc) < 0.1  # about what a random embedding scores
    assert shuffled.curves.loc[5, "trustworthiness"] < 0.8


def test_same_bits_for_any_number_of_threads_and_labels_kept():
    rng = np.random.default_rng(7)
    x = pd.DataFrame(rng.normal(size=(150, 6)), index=[f"item{i}" for i in range(150)])
    y = pd.DataFrame(rng.normal(size=(150, 2)), index=x.index)
    one = tovi.quality(x, y, k=[5, 20])
    for jobs in [2, 7, -1]:
        other = tovi.quality(x, y, k=[5, 20], n_jobs=jobs)
        np.testing.assert_array_equal(other.sums, one.sums)
        pd.testing.assert_frame_equal(other.curves, one.curves, check_exact=True)
        pd.testing.assert_frame_equal(other.per_item, one.per_item, check_exact=True)
    assert list(one.per_item.index[:2]) == ["item0", "item1"]
    assert one.per_item.columns.names == ["measure", "k"]
    assert one.curves.index.name == "K" and one.curves.index[0] == 1
    assert list(one.curves.columns) == ["trustworthiness", "continuity", "q_nx", "r_nx", "lcmc", "mrre_false",
                                        "mrre_lost"]


def test_shorter_curves_have_no_auc_and_begin_as_the_whole():
    rng = np.random.default_rng(8)
    x, y = rng.normal(size=(40, 3)), rng.normal(size=(40, 2))
    whole = tovi.quality(x, y)
    short = tovi.quality(x, y, max_k=7)
    assert short.auc is None and short.per_item is None
    pd.testing.assert_frame_equal(short.curves, whole.curves.iloc[:7], check_exact=True)


def _tied_pair(n=80, seed=11):
    # Ties on both sides, so that a subset scored in another order or as
    # its own data set would get other tie orders and other bits.
    rng = np.random.default_rng(seed)
    x = rng.integers(0, 3, size=(n, 4)).astype(float)
    y = rng.integers(0, 4, size=(n, 2)).astype(float)
    return x, y


@pytest.mark.parametrize("labelled", [False, True], ids=["positions", "labels"])
@pytest.mark.parametrize("chosen, jobs, sizes", [
    ([79, 0, 41, 3], 1, [1, 39, 40, 78]),  # any order, both ends; sizes about n / 2, and n - 2
    ([17], 1, [3]),                        # one item, one small window
    (list(range(80))[::-1], 3, [1, 39, 40, 78]),  # every item, reversed, on threads
    (list(range(5, 60, 2)), -1, [2, 5]),   # more items than threads, small windows only
])
def test_listed_items_get_the_rows_of_the_full_call(chosen, jobs, sizes, labelled):
    x, y = _tied_pair()
    labels = [f"r{i}" for i in range(80)]
    if labelled:
        x, y = pd.DataFrame(x, index=labels), pd.DataFrame(y, index=labels)
    with pytest.warns(tovi.TiedNeighboursWarning):
        whole = tovi.quality(x, y, k=sizes)
    listed = [labels[i] for i in chosen] if labelled else chosen
    with pytest.warns(tovi.TiedNeighboursWarning):
        part = tovi.quality(x, y, k=sizes, items=listed, n_jobs=jobs)
    assert part.curves is None and part.auc is None
    assert list(part.per_item.index) == listed
    np.testing.assert_array_equal(part.per_item.to_numpy(), whole.per_item.to_numpy()[chosen])
    # The subset's exact sums, up to its largest size, are its items' share
    # of the whole: the rest adds up to it.
    assert part.sums.shape == (max(sizes), 7)
    rest = [i for i in range(80) if i not in chosen]
    if rest:
        with pytest.warns(tovi.TiedNeighboursWarning):
            other = tovi.quality(x, y, k=sizes, items=[labels[i] for i in rest] if labelled else rest)
        total = np.ascontiguousarray(part.sums.T).ravel()
        _add_sums(total, np.ascontiguousarray(other.sums.T).ravel(), max(sizes))
        np.testing.assert_array_equal(total.reshape(7, -1).T, whole.sums[:max(sizes)])
    else:
        np.testing.assert_array_equal(part.sums, whole.sums[:max(sizes)])


@pytest.mark.parametrize("items, k, error, words", [
    ([2, 2], 3, ValueError, "listed more than once"),
    ([10], 3, ValueError, "out of range"),
    ([-1], 3, ValueError, "out of range"),
    ([1.5], 3, TypeError, "whole-number positions"),
    ([[1, 2]], 3, ValueError, "1-D"),
    ([1, 2], None, ValueError, "need k"),
])
def test_listed_items_are_checked(items, k, error, words):
    x = np.arange(30.0).reshape(10, 3) ** 1.5
    with pytest.raises(error, match=words):
        tovi.quality(x, x[:, :2], k=k, items=items)


def test_a_subset_has_no_curves_to_plot_or_read():
    x, y = _tied_pair()
    with pytest.warns(tovi.TiedNeighboursWarning):
        part = tovi.quality(x, y, k=5, items=[3, 4])
    assert "items=2" in repr(part)
    with pytest.raises(ValueError, match="only some items"):
        part.at(5)
    with pytest.raises(ValueError, match="only some items"):
        part.plot()


@pytest.mark.parametrize("kwargs, error, words", [
    (dict(k=0), ValueError, "k=0 is out of range"),
    (dict(k=9), ValueError, "runs from 1 to 8"),
    (dict(k=2.5), TypeError, "whole numbers"),
    (dict(k=True), TypeError, "whole numbers"),
    (dict(max_k=9), ValueError, "max_k=9"),
    (dict(max_k=0), ValueError, "max_k=0"),
    (dict(max_k="3"), TypeError, "max_k"),
    (dict(metric="cityblock"), ValueError, "unknown metric"),
    (dict(n_jobs=0), ValueError, "n_jobs=0"),
])
def test_arguments_are_checked_before_the_call(kwargs, error, words):
    x = np.arange(30.0).reshape(10, 3)
    with pytest.raises(error, match=words):
        tovi.quality(x, x[:, :2], **kwargs)


def test_too_few_or_mismatched_items_are_refused():
    with pytest.raises(ValueError, match="at least 3 items"):
        tovi.quality(np.zeros((2, 2)), np.zeros((2, 1)))
    with pytest.raises(ValueError, match="reference has 5 items but embedding has 4"):
        tovi.quality(np.zeros((5, 2)), np.zeros((4, 1)))


def test_the_swiss_roll_example_draws_the_readme_pictures(tmp_path, capsys):
    import importlib.util
    from pathlib import Path

    script = Path(__file__).resolve().parents[2] / "examples" / "swiss_roll" / "quality.py"
    if not script.is_file():
        pytest.skip("the examples are in the checkout only, not beside an installed copy of the tests")
    loader_spec = importlib.util.spec_from_file_location("swiss_roll_quality", script)
    example = importlib.util.module_from_spec(loader_spec)
    loader_spec.loader.exec_module(example)
    example.main(tmp_path)
    lines = capsys.readouterr().out.splitlines()
    # The unrolled sheet keeps its neighbourhoods; the projection, whose
    # turns lie over each other, has false neighbours but loses few.
    unrolled, projection = (dict(zip(l.split()[1::2], map(float, l.split()[2::2]))) for l in lines)
    assert unrolled["T(10)"] > 0.99 and unrolled["AUC"] > projection["AUC"]
    assert projection["T(10)"] < 0.9 < projection["C(10)"]
    assert (tmp_path / "quality_curves.png").stat().st_size > 0
    assert (tmp_path / "quality_map.png").stat().st_size > 0
