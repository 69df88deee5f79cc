"""Plots, drawn with the Agg backend and rendered to PNG."""
import sys

import numpy as np
import pandas as pd
import pytest
from matplotlib.figure import Figure

import tovi

PNG = b"\x89PNG\r\n\x1a\n"


@pytest.fixture
def scores(rng):
    x = rng.normal(size=(60, 5))
    emb = {"close": x[:, :2] + 0.05 * rng.normal(size=(60, 2)), "noisy": rng.normal(size=(60, 2))}
    return x, emb, {name: tovi.rank_error(pd.DataFrame(x), e, k=[3, 10, 30]) for name, e in emb.items()}


def _render(fig, path):
    fig.savefig(path, format="png")
    data = path.read_bytes()
    assert data.startswith(PNG) and len(data) > 5000
    return data


def test_curve_of_several_embeddings(scores, tmp_path):
    _, _, results = scores
    fig = Figure(figsize=(5, 4))
    ax = fig.add_subplot()
    assert tovi.plot_curve(results, ax=ax) is ax
    lines = ax.get_lines()
    assert [ln.get_label() for ln in lines] == ["close", "noisy"]
    for ln, result in zip(lines, results.values()):
        assert list(ln.get_xdata()) == [3, 10, 30]
        np.testing.assert_array_equal(ln.get_ydata(), result.to_numpy().mean(axis=0))
    assert ax.get_xlabel() == "neighbours k"
    assert [t.get_text() for t in ax.get_legend().get_texts()] == ["close", "noisy"]
    _render(fig, tmp_path / "curve.png")


def test_curve_of_an_array_with_sizes_and_nan(tmp_path):
    a = np.array([[1.0, np.nan], [3.0, 4.0]])
    fig = Figure()
    ax = tovi.plot_curve(a, sizes=[0.1, 0.2], ax=fig.add_subplot())
    (line,) = ax.get_lines()
    np.testing.assert_array_equal(line.get_ydata(), [2.0, 4.0])  # NaN cells left out
    assert ax.get_legend() is None
    with pytest.raises(ValueError, match="3 sizes given for 2 columns"):
        tovi.plot_curve(a, sizes=[1, 2, 3], ax=ax)
    with pytest.raises(ValueError, match="1 labels given for 2 results"):
        tovi.plot_curve([a, a], labels=["one"], ax=ax)


def test_curve_reads_fraction_labels():
    frame = pd.DataFrame([[1.0, 2.0]], columns=["f=0.05", "f=0.25"])
    ax = tovi.plot_curve(frame, ax=Figure().add_subplot())
    assert list(ax.get_lines()[0].get_xdata()) == [0.05, 0.25]
    assert ax.get_xlabel() == "neighbourhood fraction f"


def test_embedding_coloured_by_score(scores, tmp_path):
    _, emb, results = scores
    points, column = emb["noisy"], results["noisy"]["k=10"]
    fig = Figure(figsize=(5, 4))
    ax = tovi.plot_embedding(points, column, ax=fig.add_subplot())
    (art,) = ax.collections
    order = np.argsort(column.to_numpy(), kind="stable")
    # Each point keeps its own score, and the worst kept are drawn last.
    np.testing.assert_array_equal(art.get_offsets(), points[order])
    np.testing.assert_array_equal(art.get_array(), column.to_numpy()[order])
    assert np.all(np.diff(art.get_array()) >= 0)
    (bar,) = [a for a in fig.axes if a is not ax]
    assert bar.get_ylabel() == "rank error (k=10)"
    _render(fig, tmp_path / "embedding.png")


def test_embedding_takes_a_one_column_result(scores):
    _, emb, results = scores
    one = results["close"][["k=3"]]
    ax = tovi.plot_embedding(emb["close"], one, ax=Figure().add_subplot(), colorbar=False)
    np.testing.assert_array_equal(np.sort(ax.collections[0].get_array()), np.sort(one["k=3"]))


@pytest.mark.parametrize("points,column,message", [
    (np.zeros((5, 3)), np.zeros(5), r"shape \(n_items, 2\)"),
    (np.zeros(5), np.zeros(5), r"shape \(n_items, 2\)"),
    (np.zeros((5, 2)), np.zeros((5, 2)), "one score per item"),
    (np.zeros((5, 2)), np.zeros(4), "5 points but 4 scores"),
])
def test_embedding_rejects_mismatched_input(points, column, message):
    with pytest.raises(ValueError, match=message):
        tovi.plot_embedding(points, column, ax=Figure().add_subplot())


def test_default_axes_come_from_pyplot(scores, tmp_path):
    import matplotlib.pyplot as plt
    _, emb, results = scores
    plt.figure()
    try:
        ax = tovi.plot_curve(results["close"])
        assert ax is plt.gca()
        _render(ax.figure, tmp_path / "pyplot.png")
    finally:
        plt.close("all")


def test_missing_matplotlib_is_explained(monkeypatch):
    monkeypatch.setitem(sys.modules, "matplotlib.pyplot", None)  # import now fails
    with pytest.raises(ImportError, match="plots need matplotlib.*python3-matplotlib"):
        tovi.plot_curve(np.ones((3, 2)))
