"""The metrics beyond the squared distance and matrices of dissimilarities
("precomputed"), against scipy's and scikit-learn's matrices: on data
without ties the ranks, and so every score, must be the same."""
import numpy as np
import pandas as pd
import pytest
from scipy.spatial.distance import cdist, pdist, squareform
from sklearn.metrics import pairwise_distances

import tovi


def no_ties(seed, n=60, xdim=7, ydim=2):
    """Continuous data: no two dissimilarities of a row are within rounding
    of each other, so any correct matrix of them gives the same ranks."""
    g = np.random.default_rng(seed)
    return g.normal(size=(n, xdim)), g.normal(size=(n, ydim))


def curves(q):
    return q.curves.to_numpy()


# (tovi's metric, scipy's cdist metric, scikit-learn's pairwise metric)
PEERS = [("euclidean", "euclidean", "euclidean"), ("sqeuclidean", "sqeuclidean", "sqeuclidean"),
         ("cosine", "cosine", "cosine"), ("manhattan", "cityblock", "manhattan"),
         ("correlation", "correlation", "correlation")]


@pytest.mark.parametrize("metric,scipy_metric,sklearn_metric", PEERS)
def test_quality_of_coordinates_is_that_of_the_peers_matrices(metric, scipy_metric, sklearn_metric):
    x, y = no_ties(1, ydim=4)  # rows of two coordinates correlate as +1 or -1: all ties
    direct = curves(tovi.quality(x, y, metric=metric))
    for dx, dy in ((cdist(x, x, scipy_metric), cdist(y, y, scipy_metric)),
                   (pairwise_distances(x, metric=sklearn_metric), pairwise_distances(y, metric=sklearn_metric))):
        np.testing.assert_array_equal(curves(tovi.quality(dx, dy, metric="precomputed")), direct)


def test_a_metric_per_side():
    x, y = no_ties(2)
    mixed = tovi.quality(x, y, metric="cosine", embedding_metric="euclidean")
    both_precomputed = tovi.quality(cdist(x, x, "cosine"), cdist(y, y), metric="precomputed")
    one_precomputed = tovi.quality(cdist(x, x, "cosine"), y, metric="precomputed", embedding_metric="sqeuclidean")
    np.testing.assert_array_equal(curves(both_precomputed), curves(mixed))
    np.testing.assert_array_equal(curves(one_precomputed), curves(mixed))
    # Correlation on the reference, Euclidean on a 2-D embedding.
    assert not np.array_equal(curves(tovi.quality(x, y, metric="correlation", embedding_metric="euclidean")),
                              curves(tovi.quality(x, y, metric="correlation")))


def test_layouts_of_one_matrix_agree_bit_for_bit():
    x, y = no_ties(3, n=40)
    d = cdist(x, x, "cityblock")
    want = curves(tovi.quality(d, y, k=[3, 7], metric="precomputed", embedding_metric="euclidean"))
    for given in (np.asfortranarray(d), np.ascontiguousarray(d), pdist(x, "cityblock"), d.astype(np.float32),
                  pd.DataFrame(d)):
        got = tovi.quality(given, y, k=[3, 7], metric="precomputed", embedding_metric="euclidean")
        np.testing.assert_array_equal(curves(got), want)


def test_a_non_symmetric_matrix_is_read_by_rows():
    # Row i is item i's view: the transpose is another reference.
    g = np.random.default_rng(4)
    d = g.random((30, 30))
    y = g.normal(size=(30, 2))
    by_rows = curves(tovi.quality(d, y, metric="precomputed", embedding_metric="euclidean"))
    transposed = curves(tovi.quality(d.T.copy(), y, metric="precomputed", embedding_metric="euclidean"))
    as_fortran = curves(tovi.quality(np.asfortranarray(d), y, metric="precomputed",
                                     embedding_metric="euclidean"))
    np.testing.assert_array_equal(as_fortran, by_rows)
    assert not np.array_equal(by_rows, transposed)


def test_nan_entries_and_the_diagonal_are_ranked_as_given():
    x, y = no_ties(5, n=25)
    d = cdist(x, x)
    np.fill_diagonal(d, 100.0)  # every item its own farthest
    d[3, 7] = np.nan
    q = tovi.quality(d, y, k=[2], metric="precomputed", embedding_metric="euclidean")
    assert np.isfinite(curves(q)).all()
    assert not np.array_equal(curves(q), curves(tovi.quality(x, y, k=[2])))


REFUSALS = [
    (dict(reference=np.zeros((5, 4)), metric="precomputed", embedding_metric="euclidean"), ValueError,
     "precomputed reference must be a square n x n matrix"),
    (dict(reference=np.zeros((5, 5)), metric="precomputed"), ValueError,
     "got shape (5, 2) (embedding_metric defaults to metric"),
    (dict(reference=np.zeros(7), metric="precomputed", embedding_metric="cosine"), ValueError,
     "vector of 7 values, which is no condensed matrix: n items give n(n - 1)/2 values (6 for 4 items, 10 for 5)"),
    (dict(reference=np.zeros((2, 2, 2)), metric="precomputed", embedding_metric="inner"), ValueError, "got 3-D"),
    (dict(reference=np.zeros((6, 6)), metric="precomputed", embedding_metric="manhattan"), ValueError,
     "reference has 6 items but embedding has 5"),
    (dict(reference=np.full((5, 5), -1e20), metric="precomputed", embedding_metric="euclidean"), ValueError,
     "holds -1e20, the code of a missing coordinate"),
    (dict(metric="chebyshev"), ValueError, "unknown metric 'chebyshev'"),
    (dict(embedding_metric="cos"), ValueError, "unknown embedding_metric 'cos'"),
    (dict(metric=5), TypeError, "metric must be a string"),
    (dict(reference=np.array([["a"] * 5] * 5), metric="precomputed", embedding_metric="euclidean"), TypeError,
     "must hold numbers"),
]


@pytest.mark.parametrize("arguments,error,words", REFUSALS)
def test_refusals_say_what_is_wrong(arguments, error, words):
    arguments = dict(arguments)
    x = arguments.pop("reference", np.random.default_rng(0).normal(size=(5, 3)))
    y = np.random.default_rng(1).normal(size=(5, 2))
    with pytest.raises(error) as caught:
        tovi.quality(x, y, **arguments)
    assert words in str(caught.value)
