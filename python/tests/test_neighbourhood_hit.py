"""tovi.quality(labels=...): the neighbourhood hit against scikit-learn's
nearest neighbours on data without ties, the case every host reads, the
kinds of labels and how they are matched, missing labels, the same bits on
any number of threads, and the refusals."""
import warnings

import numpy as np
import pandas as pd
import pytest

import tovi
from conftest import CASES_DIR, tie_heavy

neighbors = pytest.importorskip("sklearn.neighbors")


def quiet_quality(*args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return tovi.quality(*args, **kwargs)


@pytest.mark.parametrize("n, classes, seed", [(3, 2, 1), (4, 2, 2), (25, 3, 3), (140, 5, 4)])
def test_hits_are_the_shares_of_scikit_learns_nearest_neighbours(n, classes, seed):
    # Continuous coordinates: no distances tie, so every ranking agrees.
    rng = np.random.default_rng(seed)
    x = rng.normal(size=(n, 4))
    y = x[:, :2] + rng.normal(scale=0.7, size=(n, 2))
    labels = rng.integers(0, classes, size=n)
    sizes = sorted({1, n - 2, max(1, n // 3)})
    q = tovi.quality(x, y, k=sizes, labels=labels)
    for data, name in ((y, "neighbourhood_hit"), (x, "neighbourhood_hit_reference")):
        _, near = neighbors.NearestNeighbors(n_neighbors=n - 1).fit(data).kneighbors(data)
        same = labels[near[:, 1:]] == labels[:, None]  # the item itself first, dropped
        for k in range(1, n - 1):
            assert q.curves.loc[k, name] == same[:, :k].sum() / (n * k)
        for k in sizes:
            np.testing.assert_array_equal(q.per_item[(name, k)].to_numpy(), same[:, :k].sum(axis=1) / k)
    assert q.labelled == n


def read_case():
    x = np.loadtxt(CASES_DIR / "grid_ties.x.csv", delimiter=",")
    y = np.loadtxt(CASES_DIR / "grid_ties.y.csv", delimiter=",")
    labels = pd.read_csv(CASES_DIR / "grid_ties.labels.csv", header=None)[0]
    hits = np.loadtxt(CASES_DIR / "grid_ties.hits.csv", delimiter=",", skiprows=1, dtype=np.int64)
    return x, y, labels, hits


def test_the_case_of_every_host_gives_the_references_counts():
    x, y, labels, hits = read_case()
    with pytest.warns(UserWarning, match="3 of 24 items have no label"):
        q = tovi.quality(x, y, metric="sqeuclidean", labels=labels, k=[1, 5, 22])
    np.testing.assert_array_equal(q.hits, hits[:, 1:])
    assert q.labelled == 21
    K = hits[:, 0]
    np.testing.assert_array_equal(q.curves["neighbourhood_hit"].to_numpy(), hits[:, 1] / (21 * K))
    np.testing.assert_array_equal(q.curves["neighbourhood_hit_reference"].to_numpy(), hits[:, 2] / (21 * K))
    # Items without a label: NaN of their own; the others' shares average to the curve.
    missing = labels.isna().to_numpy()
    for k in (1, 5, 22):
        shares = q.per_item[("neighbourhood_hit", k)].to_numpy()
        assert np.isnan(shares[missing]).all()
        assert shares[~missing].mean() == pytest.approx(q.curves.loc[k, "neighbourhood_hit"], abs=1e-15)


def test_every_kind_of_label_gives_the_same_hits():
    x, y = tie_heavy(5, n=40, missing=False)
    rng = np.random.default_rng(8)
    classes = rng.integers(0, 3, size=40)
    names = np.array(["red", "green", "blue"])[classes]
    expected = quiet_quality(x, y, k=4, labels=classes)
    kinds = {
        "list of ints": list(classes),
        "floats": classes.astype(float),
        "strings": names,
        "categorical": pd.Categorical(names),
        "categorical Series with unused categories": pd.Series(pd.Categorical(names,
                                                                              categories=["blue", "x", "red",
                                                                                          "green"])),
        "object list": [str(c) if c else 0 for c in classes],  # mixed types, one class each
    }
    for what, labels in kinds.items():
        with pytest.warns(tovi.TiedNeighboursWarning):
            q = tovi.quality(x, y, k=4, labels=labels)
        np.testing.assert_array_equal(q.hits, expected.hits, err_msg=what)
        pd.testing.assert_frame_equal(q.per_item, expected.per_item, check_exact=True)


@pytest.mark.parametrize("missing", [np.nan, None, pd.NA])
def test_missing_labels_are_left_out_and_counted_in_a_warning(missing):
    x, y = tie_heavy(6, n=30, missing=True)
    labels = pd.Series(np.arange(30) % 4, dtype=object)
    labels[[2, 9, 10]] = missing
    with pytest.warns(UserWarning, match="3 of 30 items have no label"):
        q = tovi.quality(x, y, k=[3, 28], labels=labels)
    assert q.labelled == 27
    assert q.per_item.loc[[2, 9, 10], ["neighbourhood_hit", "neighbourhood_hit_reference"]].isna().all().all()
    # The same as labels that put each of them in a class of its own that no
    # other item shares, except that these items add nothing of their own.
    alone = labels.copy()
    alone[[2, 9, 10]] = ["only 2", "only 9", "only 10"]
    with pytest.warns(tovi.TiedNeighboursWarning):
        own = tovi.quality(x, y, k=[3, 28], labels=alone)
    kept = [i for i in range(30) if i not in (2, 9, 10)]
    pd.testing.assert_frame_equal(q.per_item.loc[kept], own.per_item.loc[kept], check_exact=True)


def test_a_series_is_matched_by_the_items_labels():
    rng = np.random.default_rng(9)
    names = [f"cell{i}" for i in range(30)]
    x = pd.DataFrame(rng.normal(size=(30, 3)), index=names)
    y = pd.DataFrame(rng.normal(size=(30, 2)), index=names)
    classes = pd.Series(rng.integers(0, 3, size=30), index=names)
    in_order = tovi.quality(x, y, k=5, labels=classes.to_numpy())
    shuffled = classes.iloc[rng.permutation(30)]
    matched = tovi.quality(x, y, k=5, labels=shuffled)
    np.testing.assert_array_equal(matched.hits, in_order.hits)
    pd.testing.assert_frame_equal(matched.per_item, in_order.per_item, check_exact=True)
    with pytest.raises(ValueError, match="no entry for the item 'cell3'"):
        tovi.quality(x, y, labels=classes.drop("cell3"))
    with pytest.raises(ValueError, match="'other', which is not among the items"):
        tovi.quality(x, y, labels=pd.Series([0] * 30, index=names[:-1] + ["other"]))
    # Without labels on the items, a Series is taken in order.
    x, y = x.to_numpy(), y.to_numpy()
    plain = tovi.quality(x, y, k=5, labels=shuffled)
    np.testing.assert_array_equal(plain.hits, tovi.quality(x, y, k=5, labels=shuffled.to_numpy()).hits)


def test_the_same_bits_on_any_number_of_threads_and_items():
    x, y = tie_heavy(11, n=90, missing=False)
    labels = np.where(np.arange(90) % 7 == 0, -1.5, np.arange(90) % 3)  # -1.5 is a class like any other
    labels = pd.Series(labels).mask(np.arange(90) % 11 == 0)
    one = quiet_quality(x, y, k=[2, 44, 45], labels=labels)
    for jobs in (2, 3, 8):
        many = quiet_quality(x, y, k=[2, 44, 45], labels=labels, n_jobs=jobs)
        np.testing.assert_array_equal(many.hits, one.hits)
        pd.testing.assert_frame_equal(many.curves, one.curves, check_exact=True)
        pd.testing.assert_frame_equal(many.per_item, one.per_item, check_exact=True)
    some = quiet_quality(x, y, k=[2, 44, 45], labels=labels, items=[89, 0, 40])
    pd.testing.assert_frame_equal(some.per_item, one.per_item.loc[[89, 0, 40]], check_exact=True)
    # Without labels nothing of the hit is there, and the rest is unchanged.
    with pytest.warns(tovi.TiedNeighboursWarning):
        bare = tovi.quality(x, y, k=[2, 44, 45])
    assert bare.hits is None and bare.labelled is None
    pd.testing.assert_frame_equal(bare.curves, one.curves[bare.curves.columns], check_exact=True)


def test_labels_that_cannot_be_used_are_refused():
    x = np.random.default_rng(10).normal(size=(12, 3))
    with pytest.raises(ValueError, match="11 entries for 12 items"):
        tovi.quality(x, x[:, :2], labels=[0] * 11)
    with pytest.raises(ValueError, match="no item has a label"):
        tovi.quality(x, x[:, :2], labels=[None] * 12)
    with pytest.raises(ValueError, match="1-D"):
        tovi.quality(x, x[:, :2], labels=np.zeros((12, 2)))
    with pytest.raises(TypeError, match="not a DataFrame"):
        tovi.quality(x, x[:, :2], labels=pd.DataFrame({"a": [0] * 12}))
