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
         ("correlation", "correlation", "correlation"), ("chebyshev", "chebyshev", "chebyshev")]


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


def test_the_diagonal_is_ranked_as_given():
    x, y = no_ties(5, n=25)
    d = cdist(x, x)
    np.fill_diagonal(d, 100.0)  # every item its own farthest
    # The item's own rank moves every other item's rank up by one.
    s = tovi.rank_error(d, y, k=[2], metric="precomputed", embedding_metric="euclidean")
    assert np.isfinite(s).all()
    assert not np.array_equal(s, tovi.rank_error(x, y, k=[2]))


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
     "has -1e20, the code of a missing coordinate at row 0, column 0 (both 0-based)"),
    (dict(reference=np.where(np.eye(5) > 0, 0.0, np.inf)[[0, 1, 2, 3, 4]], metric="precomputed",
          embedding_metric="euclidean"), ValueError, "has infinite (inf) at row 0, column 1"),
    (dict(reference=np.append(np.ones(9), np.nan), metric="precomputed", embedding_metric="euclidean"), ValueError,
     "has NaN (or NA) at row 3, column 4 (both 0-based)"),
    (dict(reference=np.ma.MaskedArray(np.ones(10), [0, 0, 0, 0, 0, 1, 0, 0, 0, 1]), metric="precomputed",
          embedding_metric="euclidean"), ValueError, "has a masked entry at row 1, column 3"),
    (dict(metric="hamming"), ValueError, "unknown metric 'hamming'"),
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


# rank_error ---------------------------------------------------------------

@pytest.mark.parametrize("metric,scipy_metric", [("sqeuclidean", "sqeuclidean"), ("euclidean", "euclidean"),
                                                 ("cosine", "cosine"), ("manhattan", "cityblock"),
                                                 ("chebyshev", "chebyshev")])
def test_rank_error_of_the_peers_matrices_is_that_of_the_coordinates(metric, scipy_metric):
    x, y = no_ties(6, n=80)
    direct = tovi.rank_error(x, y, k=[3, 10, 40], metric=metric, neighbours="both")
    square = tovi.rank_error(cdist(x, x, scipy_metric), cdist(y, y, scipy_metric), k=[3, 10, 40],
                             metric="precomputed", neighbours="both")
    condensed = tovi.rank_error(pdist(x, scipy_metric), pdist(y, scipy_metric), k=[3, 10, 40],
                                metric="precomputed", neighbours="both")
    np.testing.assert_array_equal(square, direct)
    np.testing.assert_array_equal(condensed, direct)
    # The squared distance's ranks are the Euclidean distance's.
    np.testing.assert_array_equal(tovi.rank_error(x, y, k=[3, 10, 40], neighbours="both"),
                                  tovi.rank_error(x, y, k=[3, 10, 40], metric="euclidean", neighbours="both"))


def plain_rank_error(dx, dy, t):
    """The score written out for rows without ties: rank by sorting each row."""
    n = len(dx)
    out = np.zeros(n)
    for j in range(n):
        rx = np.empty(n, int)
        ry = np.empty(n, int)
        rx[np.argsort(dx[j], kind="stable")] = np.arange(1, n + 1)
        ry[np.argsort(dy[j], kind="stable")] = np.arange(1, n + 1)
        sel = ((rx >= 2) & (rx <= t + 1)) | ((ry >= 2) & (ry <= t + 1))
        out[j] = np.abs(rx - ry)[sel].mean()
    return out


HAND_WORKED = {
    # Item 0 sees item 1 nearer than itself; item 1 sees itself nearest.
    "non-symmetric": (np.array([[3.0, 0.5, 9.0], [2.0, 0.0, 8.0], [5.0, 1.0, 4.0]]),
                      np.array([[0.0, 1.0, 2.0], [1.0, 0.0, 3.0], [2.0, 3.0, 0.0]]), 1),
    # Two items, each its own farthest in the reference: every rank swaps.
    "two items": (np.array([[9.0, 1.0], [1.0, 9.0]]), np.array([[0.0, 1.0], [1.0, 0.0]]), 1),
    "condensed": (pdist(np.array([[0.0], [1.0], [3.0], [7.0]])),
                  squareform(pdist(np.array([[0.0], [5.0], [1.0], [2.0]]))), 2),
}


@pytest.mark.parametrize("name", HAND_WORKED)
def test_small_matrices_score_as_written_out(name):
    dx, dy, t = HAND_WORKED[name]
    got = tovi.rank_error(dx, dy, k=t, metric="precomputed")[:, 0]
    full = squareform(dx) if dx.ndim == 1 else dx
    np.testing.assert_array_equal(got, plain_rank_error(full, dy, t))
    if name == "two items":
        np.testing.assert_array_equal(got, [1.0, 1.0])


def test_precomputed_with_threads_and_a_list_of_items_keeps_the_bits():
    x, y = no_ties(7, n=90)
    d = squareform(pdist(x, "cosine"))
    whole = tovi.rank_error(d, y, k=[5, 30], metric="precomputed", embedding_metric="manhattan")
    threads = tovi.rank_error(d, y, k=[5, 30], metric="precomputed", embedding_metric="manhattan", n_jobs=4)
    some = tovi.rank_error(pdist(x, "cosine"), y, k=[5, 30], metric="precomputed", embedding_metric="manhattan",
                           items=[77, 3, 40])
    np.testing.assert_array_equal(threads, whole)
    np.testing.assert_array_equal(some, whole[[77, 3, 40]])


def test_a_dataframe_matrix_labels_the_result():
    x, y = no_ties(8, n=20)
    names = [f"item{i}" for i in range(20)]
    frame = pd.DataFrame(cdist(x, x), index=names, columns=names)
    got = tovi.rank_error(frame, pd.DataFrame(y, index=names), k=3, metric="precomputed",
                          embedding_metric="euclidean")
    assert list(got.index) == names
    np.testing.assert_array_equal(got.to_numpy(), tovi.rank_error(x, y, k=3))


def test_rank_error_refuses_as_quality_does():
    x, y = no_ties(9, n=10)
    with pytest.raises(ValueError, match="which is no condensed matrix"):
        tovi.rank_error(np.zeros(44), y, k=2, metric="precomputed", embedding_metric="euclidean")
    with pytest.raises(ValueError, match="unknown embedding_metric"):
        tovi.rank_error(x, y, k=2, embedding_metric="hamming")


# The cross-host cases of these inputs ------------------------------------

def _metric_cases():
    import csv

    from conftest import CASES_DIR

    with open(CASES_DIR / "metric_cases.csv", newline="") as f:
        return list(csv.DictReader(f))


@pytest.mark.parametrize("case", _metric_cases(), ids=lambda c: c["name"])
def test_metric_case_gives_the_committed_bits(case):
    from conftest import CASES_DIR, NBHD_NAMES, assert_same_bits, read_case_matrix

    x = read_case_matrix(CASES_DIR / f"{case['name']}.x.csv")
    y = read_case_matrix(CASES_DIR / f"{case['name']}.y.csv")
    fracs = [float(v) for v in case["fractions"].split()]
    got = tovi.rank_error(x, y, fractions=fracs, metric=case["metric"], embedding_metric=case["embedding_metric"],
                          neighbours=NBHD_NAMES[int(case["nbhd"])])
    expected = np.fromfile(CASES_DIR / f"{case['name']}.expected.bin", dtype="<f8")
    assert_same_bits(got, expected.reshape((len(x), len(fracs)), order="F"),
                     f"; case {case['name']}: not the committed results; if the change is intended, run `make cases`")
