"""Several embeddings against one reference (a dict or a list): every
result is, to the bit, the single call's for that embedding, whatever the
embeddings' kinds (coordinates of other dimensions, matrices, missing
values, labelled frames); one bad embedding refuses the call, naming it."""
import numpy as np
import pandas as pd
import pytest
from scipy.spatial.distance import pdist

import tovi


@pytest.fixture
def case():
    rng = np.random.default_rng(7)
    n = 120
    x = rng.normal(size=(n, 12))
    missing = rng.normal(size=(n, 3))
    missing[[4, 40], [0, 2]] = np.nan  # calls for the missing-value mode
    embeddings = {
        "flat": x[:, :2],
        "tied": np.round(rng.normal(size=(n, 1)), 1),
        "missing": missing,
        "matrix": pdist(rng.normal(size=(n, 2))),
        "same": x,
    }
    metrics = {"matrix": "precomputed"}
    return x, embeddings, metrics


def single_metric(metrics, name):
    return metrics.get(name)


@pytest.mark.parametrize("items", [None, [5, 0, 77, 119]])
@pytest.mark.parametrize("n_jobs", [1, 3])
def test_rank_error_of_each_embedding_is_its_own_calls(case, items, n_jobs):
    x, embeddings, metrics = case
    many = tovi.rank_error(x, embeddings, k=[3, 10], neighbours="both", embedding_metric=metrics, items=items,
                           n_jobs=n_jobs)
    assert list(many) == list(embeddings)
    for name, e in embeddings.items():
        one = tovi.rank_error(x, e, k=[3, 10], neighbours="both", embedding_metric=single_metric(metrics, name),
                              items=items)
        assert one.tobytes() == np.ascontiguousarray(many[name]).tobytes(), name
    as_list = tovi.rank_error(x, list(embeddings.values()), k=[3, 10], neighbours="both", items=items,
                              embedding_metric=[metrics.get(name) for name in embeddings])
    assert all(np.array_equal(a, many[name], equal_nan=True) for a, name in zip(as_list, embeddings))


def test_frames_keep_their_labels_and_items_are_chosen_by_label(case):
    x, embeddings, _ = case
    labels = [f"cell{i}" for i in range(len(x))]
    reference = pd.DataFrame(x, index=labels)
    frames = {"a": pd.DataFrame(embeddings["flat"], index=labels),
              "b": pd.DataFrame(embeddings["tied"], index=labels).iloc[::-1]}
    many = tovi.rank_error(reference, frames, k=5, items=["cell3", "cell9"], align=True)
    for name, frame in frames.items():
        pd.testing.assert_frame_equal(many[name], tovi.rank_error(reference, frame, k=5, items=["cell3", "cell9"],
                                                                  align=True))


@pytest.mark.filterwarnings("ignore::tovi.TiedNeighboursWarning")
@pytest.mark.parametrize("max_k, k", [(None, [10, 50]), (10, [5])])
def test_quality_of_each_embedding_is_its_own_calls_with_labels(case, max_k, k):
    x, embeddings, metrics = case
    labels = np.arange(len(x)) % 4
    many = tovi.quality(x, embeddings, k=k, max_k=max_k, embedding_metric=metrics, labels=labels, n_jobs=2)
    for name, e in embeddings.items():
        one = tovi.quality(x, e, k=k, max_k=max_k, embedding_metric=metrics.get(name), labels=labels)
        got = many[name]
        assert np.array_equal(one.sums, got.sums) and np.array_equal(one.hits, got.hits), name
        pd.testing.assert_frame_equal(one.curves, got.curves)
        pd.testing.assert_frame_equal(one.per_item, got.per_item)
        pd.testing.assert_series_equal(one.scalars, got.scalars)
        assert one.auc == got.auc or (one.auc is None and got.auc is None)


@pytest.mark.filterwarnings("ignore::tovi.TiedNeighboursWarning")
def test_quality_of_listed_items_from_a_list(case):
    x, embeddings, _ = case
    embeddings = [embeddings["flat"], embeddings["missing"]]
    many = tovi.quality(x, embeddings, k=[10], items=[3, 1, 2])
    for e, got in zip(embeddings, many):
        pd.testing.assert_frame_equal(tovi.quality(x, e, k=[10], items=[3, 1, 2]).per_item, got.per_item)


def test_one_bad_embedding_refuses_the_call_naming_it(case):
    x, embeddings, _ = case
    bad = dict(embeddings, short=embeddings["flat"][:-1])
    with pytest.raises(ValueError, match="embedding 'short'"):
        tovi.rank_error(x, bad, embedding_metric={"matrix": "precomputed"})
    with pytest.raises(ValueError, match="embedding 1"):
        tovi.quality(x, [embeddings["flat"], np.full((len(x), 2), np.inf)])
    with pytest.raises(ValueError, match="no embeddings"):
        tovi.rank_error(x, {})
    with pytest.raises(KeyError, match="'nope'"):
        tovi.rank_error(x, {"a": embeddings["flat"]}, embedding_metric={"nope": "cosine"})
    with pytest.raises(ValueError, match="2 metrics for 1 embeddings"):
        tovi.quality(x, [embeddings["flat"]], embedding_metric=["cosine", "euclidean"])


def test_a_list_of_numbers_is_still_one_matrix():
    x = np.arange(12.0).reshape(6, 2) ** 1.5
    rows = [[float(i), float(i * i % 5)] for i in range(6)]
    assert isinstance(tovi.rank_error(x, rows, k=2), np.ndarray)


@pytest.mark.filterwarnings("ignore::tovi.TiedNeighboursWarning")
def test_a_sample_is_drawn_for_each_embedding(case):
    x, embeddings, _ = case
    embeddings = {"flat": embeddings["flat"], "tied": embeddings["tied"]}
    many = tovi.quality(x, embeddings, sample=40, seed=3)
    for name, e in embeddings.items():
        one = tovi.quality(x, e, sample=40, seed=3)
        pd.testing.assert_frame_equal(one.curves, many[name].curves)
        pd.testing.assert_frame_equal(one.curves_se, many[name].curves_se)
