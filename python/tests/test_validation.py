"""Every rejection, raised before the routine is called."""
import numpy as np
import pandas as pd
import pytest

import tovi

X = np.arange(24.0).reshape(12, 2) % 5
Y = X[:, :1] * 2


SHUFFLED = pd.DataFrame(Y).sample(frac=1, random_state=0)
NAMES = list("abcdefghijkl")
DISTANCES = np.abs(X[:, None, :] - X[None, :, :]).sum(axis=2)


def call(x=X, y=Y, **kw):
    return lambda: tovi.rank_error(x, y, **kw)


class _Shaped:
    """Items beyond a limit, known from the shape alone: converting it fails
    the test, so a refusal shows that the shape was checked first."""

    def __init__(self, *shape):
        self.shape = shape

    def __array__(self, *args, **kwargs):
        raise AssertionError("converted before its shape was checked")


REJECTIONS = {
    # shapes
    "reference 1-D": (call(x=np.arange(12.0)), ValueError, "reference must be 2-D"),
    "embedding 3-D": (call(y=np.zeros((12, 2, 2))), ValueError, "embedding must be 2-D"),
    "Series": (call(x=pd.Series(np.arange(12.0))), ValueError, "got a Series"),
    "scalar": (call(y=3.0), ValueError, "embedding must be 2-D"),
    "ragged rows": (call(x=[[1.0, 2.0], [3.0]]), ValueError, "not a rectangular array"),
    "item counts differ": (call(y=Y[:11]), ValueError, "12 items but embedding has 11"),
    "one item": (call(x=X[:1], y=Y[:1], k=1), ValueError, "at least 2 items, got 1"),
    "no items": (call(x=X[:0], y=Y[:0], k=1), ValueError, "at least 2 items, got 0"),
    "no reference coordinates": (call(x=np.zeros((12, 0))), ValueError, "reference has no coordinates"),
    "no embedding coordinates": (call(y=pd.DataFrame(index=range(12))), ValueError,
                                 "embedding has no coordinates"),
    "too many items, from the shape alone": (call(x=_Shaped(2**28, 3), y=_Shaped(2**28, 1)), ValueError,
                                             "at most 268435455 items (2**28 - 1) can be ranked, got 268435456"),
    "too many for the embedding": (call(y=_Shaped(2**28 + 5, 1)), ValueError, "got 268435461"),
    "too many for the quality measures": (lambda: tovi.quality(_Shaped(2_000_001, 3), Y), ValueError,
                                          "at most 2000000 items keep the quality sums exact, got 2000001"),
    "too many in a condensed matrix": (call(x=_Shaped(2**28 * (2**28 - 1) // 2 + 2**28), metric="precomputed",
                                            embedding_metric="euclidean"), ValueError, "got 268435457"),
    # values
    "strings": (call(x=X.astype(str)), TypeError, "reference must hold numbers"),
    "None inside": (call(y=[[1.0]] * 11 + [[None]]), TypeError, "embedding must hold numbers"),
    "complex": (call(x=X + 1j), TypeError, "complex"),
    "text column": (call(x=pd.DataFrame({"a": X[:, 0], "b": list("abcdefghijkl")})), TypeError,
                    "non-numeric columns: b"),
    "infinity": (call(x=np.where(X == 4, np.inf, X)), ValueError,
                 "reference holds an infinite value (item 2, coordinate 0, both 0-based)"),
    "all missing": (call(y=np.where(np.arange(12)[:, None] == 5, np.nan, Y)), ValueError,
                    "embedding item 5 has no coordinate present"),
    # sizes
    "k and fractions": (call(k=3, fractions=0.25), TypeError, "not both"),
    "k twice": (call(k=[3, 5, 3]), ValueError, "sizes k=3 and k=3 both take 3 neighbours of 12 items"),
    "fractions, the same size twice": (call(fractions=[0.25, 0.3]), ValueError,
                                       "sizes f=0.25 and f=0.3 both take 3 neighbours"),
    "k zero": (call(k=0), ValueError, "k=0 is out of range: with 12 items k runs from 1 to 11"),
    "k = n": (call(k=[3, 12]), ValueError, "k=12 is out of range"),
    "k negative": (call(k=-2), ValueError, "k=-2 is out of range"),
    "k fractional": (call(k=2.5), TypeError, "whole numbers"),
    "k float-valued": (call(k=np.array([2.0])), TypeError, "whole numbers"),
    "k bool": (call(k=True), TypeError, "whole numbers"),
    "k text": (call(k="5"), TypeError, "k must be a number"),
    "k empty": (call(k=[]), ValueError, "k is empty"),
    "k nested": (call(k=[[1, 2]]), ValueError, "flat sequence"),
    "fraction too small": (call(fractions=0.05), ValueError, "fraction 0.05 gives 0 neighbours of 12"),
    "fraction whole": (call(fractions=[0.5, 1.0]), ValueError, "fraction 1.0 gives 12 neighbours"),
    "fraction negative": (call(fractions=-0.5), ValueError, "fraction -0.5 gives -6"),
    "fraction NaN": (call(fractions=np.nan), ValueError, "fraction nan"),
    "fraction infinite": (call(fractions=np.inf), ValueError, "fraction inf"),
    "fraction huge": (call(fractions=1e300), ValueError, "fraction 1e+300"),
    "fraction text": (call(fractions=["0.5"]), TypeError, "fractions must be real numbers"),
    "fractions empty": (call(fractions=np.array([])), ValueError, "fractions is empty"),
    # switches
    "unknown metric": (call(k=2, metric="hamming"), ValueError, "unknown metric 'hamming'; choose one of"),
    "metric wrong case": (call(k=2, metric="Euclidean"), ValueError, "unknown metric"),
    "metric as code": (call(k=2, metric=1), TypeError, "metric must be a string"),
    "unknown neighbours": (call(k=2, neighbours="nearest"), ValueError, "unknown neighbours 'nearest'"),
    "neighbours None": (call(k=2, neighbours=None), TypeError, "neighbours must be a string"),
    # threads
    "n_jobs zero": (call(k=2, n_jobs=0), ValueError, "n_jobs=0 is out of range"),
    "inner with missing": (call(x=np.where(X == 4, np.nan, X), metric="inner"), ValueError,
                           "metric='inner' cannot take the missing values of the reference"),
    # the argument that chose the inner product is named, not the other side's
    "embedding inner with missing": (call(x=np.where(X == 4, np.nan, X), embedding_metric="inner"), ValueError,
                                     "embedding_metric='inner' cannot take the missing values of the reference"),
    "n_jobs fractional": (call(k=2, n_jobs=1.5), TypeError, "n_jobs must be a whole number"),
    "n_jobs float-valued": (call(k=2, n_jobs=2.0), TypeError, "n_jobs must be a whole number"),
    "n_jobs text": (call(k=2, n_jobs="4"), TypeError, "n_jobs must be a whole number"),
    "n_jobs bool": (call(k=2, n_jobs=True), TypeError, "n_jobs must be a whole number"),
    "n_jobs with bad sizes": (call(k=0, n_jobs=4), ValueError, "k=0 is out of range"),
    # item labels, where both sides have them
    "labels in another order": (call(x=pd.DataFrame(X, index=list("abcdefghijkl")),
                                     y=pd.DataFrame(Y, index=list("bacdefghijkl")), k=2), ValueError,
                                "in another order (row 0 is 'b', where the reference has 'a'); align=True"),
    "a label the reference lacks": (call(x=pd.DataFrame(X, index=list("abcdefghijkl")),
                                         y=pd.DataFrame(Y, index=list("abcdefghijkz")), k=2, align=True),
                                    ValueError, "the embedding's item 'z' is not in the reference's index"),
    # align=True with a side that has no labels: refused, not paired by position (a
    # shuffled frame's index is a permutation of 0 .. n-1, which is labels)
    "align, an array against a shuffled frame": (call(y=SHUFFLED, k=2, align=True), ValueError,
                                                 "align=True matches rows by label, but the reference has no "
                                                 "item labels"),
    "align, a default index against a shuffled frame": (call(x=pd.DataFrame(X), y=SHUFFLED, k=2, align=True),
                                                        ValueError, "but the reference has no item labels"),
    "align, quality": (lambda: tovi.quality(X, SHUFFLED, k=2, align=True), ValueError,
                       "but the reference has no item labels"),
    "align, a labelled frame against an array": (call(x=pd.DataFrame(X, index=list("abcdefghijkl")), k=2,
                                                      align=True), ValueError, "but the embedding has no item labels"),
    "align, neither labelled": (call(k=2, align=True), ValueError,
                                "but neither the reference nor the embedding has item labels"),
    # a labelled matrix is matched by its row and column labels
    "matrix columns not its rows": (call(y=pd.DataFrame(DISTANCES, index=NAMES, columns=NAMES[:-1] + ["z"]), k=2,
                                         embedding_metric="precomputed"), ValueError,
                                    "the precomputed embedding's column 'z' is not among its row labels"),
    "matrix column twice": (call(y=pd.DataFrame(DISTANCES, index=NAMES, columns=NAMES[:-1] + ["a"]), k=2,
                                 embedding_metric="precomputed"), ValueError,
                            "the precomputed embedding's columns hold the label 'a' twice"),
    "matrix rows reordered, no align": (call(x=pd.DataFrame(X, index=NAMES),
                                             y=pd.DataFrame(DISTANCES, index=NAMES, columns=NAMES).iloc[::-1], k=2,
                                             embedding_metric="precomputed"), ValueError,
                                        "in another order (row 0 is 'l', where the reference has 'a'); align=True"),
}

# What is scored as asked, with a warning that says what the data look like.
WARNED = {
    "a shuffled frame against an array": (call(y=SHUFFLED, k=2), "the embedding has item labels and the "
                                          "reference has none: their rows are paired by position"),
    "quality, the same": (lambda: tovi.quality(X, SHUFFLED, k=2), "paired by position"),
    "quality with items left unlabelled": (lambda: tovi.quality(X, X[:, :2], k=2, labels=[0, 1] * 5 + [None] * 2),
                                           "2 of 12 items have no label"),
    "a labelled frame against an array": (call(x=pd.DataFrame(X, index=NAMES), k=2),
                                          "the reference has item labels and the embedding has none"),
    "a labelled matrix as coordinates": (call(y=pd.DataFrame(DISTANCES, index=NAMES, columns=NAMES), k=2),
                                         'looks like a matrix of dissimilarities (its columns are labelled with '
                                         'its rows\' labels): embedding_metric="precomputed" reads it as one'),
    "a symmetric matrix as coordinates": (call(x=DISTANCES, k=2), '(square, symmetric, with a zero diagonal): '
                                          'metric="precomputed" reads it as one'),
    "similarities as a matrix": (call(x=1 / (1 + DISTANCES), k=2, metric="precomputed", embedding_metric="euclidean"),
                                 'as in similarities: metric="precomputed" expects dissimilarities'),
}


@pytest.mark.parametrize("name", WARNED)
def test_warned_and_scored_as_asked(name):
    make, message = WARNED[name]
    with pytest.warns(UserWarning) as caught:
        make()
    said = [w for w in caught if message in str(w.message)]
    assert said, [str(w.message) for w in caught]
    assert all(w.filename == __file__ for w in said)  # shown at the caller's line, from any route


def _sparse():
    sparse = pytest.importorskip("scipy.sparse", reason="scipy is not installed (Debian: python3-scipy)")
    return sparse.csr_matrix(X)


def test_sparse_input_is_refused_naming_toarray(spy):
    with pytest.raises(TypeError, match=r"reference is a scipy sparse matrix; .* pass reference.toarray\(\) "
                                        r"\(12 x 2 doubles"):
        tovi.rank_error(_sparse(), Y, k=2)
    assert not spy.calls


@pytest.mark.parametrize("name", REJECTIONS)
def test_rejected_before_the_call(name, spy):
    make, error, message = REJECTIONS[name]
    with pytest.raises(error) as raised:
        make()
    assert message in str(raised.value)
    assert not spy.calls


@pytest.mark.parametrize("kw", [dict(k=1), dict(k=11), dict(fractions=1 / 12), dict(fractions=0.99)])
def test_sizes_at_the_edges_are_accepted(kw):
    assert tovi.rank_error(X, Y, **kw).shape == (12, 1)
