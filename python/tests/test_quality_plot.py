"""The quality plots' content (read from the artists, not the pixels), what a
random embedding scores, and Quality's summary and repr."""
import csv

import numpy as np
import pandas as pd
import pytest
from matplotlib.colors import to_rgba
from matplotlib.figure import Figure

import tovi
from tovi.plot import MISSING_COLOUR
from tovi.quality import CURVES
from tovi.quality_plot import random_curves

from conftest import CASES_DIR


@pytest.fixture(scope="module")
def pair():
    rng = np.random.default_rng(9)
    x = rng.normal(size=(81, 5))
    good, poor = x[:, :2] + 0.05 * rng.normal(size=(81, 2)), rng.normal(size=(81, 2))
    return x, {"good": good, "poor": poor}, {"good": tovi.quality(x, good, k=[5, 10]),
                                             "poor": tovi.quality(x, poor, k=[5, 30])}


def _random_table():
    with open(CASES_DIR / "random_quality.csv", newline="") as f:
        return [{key: float(value) for key, value in row.items()} for row in csv.DictReader(f)]


def test_the_random_baseline_is_the_table_of_exact_values():
    with pytest.raises(ValueError, match="K runs from 1 to n - 2"):
        random_curves(10, 9)
    rows = _random_table()
    for row in rows:
        n, k = int(row["n"]), int(row["K"])
        expected = random_curves(n, n - 2)
        for measure in ("trustworthiness", "continuity", "q_nx", "r_nx"):
            assert expected[measure][k - 1] == row[measure], (row, measure)  # the exact value rounded once
    # T = 1/2 at K = 1 for any n; 1/(n - 1) at K = n - 2 where any embedding ends.
    assert {row["trustworthiness"] for row in rows if row["K"] == 1} == {0.5}
    assert all(row["trustworthiness"] == pytest.approx(1 / (row["n"] - 1))
               for row in rows if row["K"] == row["n"] - 2)


@pytest.mark.parametrize("n", [20, 21])
def test_the_random_baseline_is_what_random_permutations_score(n):
    # Rows of the data themselves in a random order: each item's neighbours
    # in the embedding are then a uniform draw of the others.
    rng = np.random.default_rng(n)
    x = rng.normal(size=(n, 4))
    runs = np.stack([tovi.quality(x, x[rng.permutation(n)]).curves.to_numpy() for _ in range(1500)])
    mean, error = runs.mean(axis=0), runs.std(axis=0) / np.sqrt(len(runs))
    expected = random_curves(n, n - 2)
    for column, measure in enumerate(CURVES):
        gap = np.abs(mean[:, column] - expected[measure])
        assert np.all(gap <= 5 * error[:, column] + 1e-12), (measure, gap.max())


def _legend_clear_of(ax):
    """Whether ax's legend lies wholly outside the axes (drawn first)."""
    ax.figure.canvas.draw()
    legend, box = ax.get_legend().get_window_extent(), ax.get_window_extent()
    return legend.x0 >= box.x1 or legend.x1 <= box.x0 or legend.y0 >= box.y1 or legend.y1 <= box.y0


def test_curve_panels_keep_their_legends_outside_and_mark_a_random_embedding(pair):
    _, _, results = pair
    fig = tovi.plot_quality(results)
    rnx, tc = fig.axes
    assert rnx.get_xscale() == "log" and tc.get_xscale() == "log"
    assert _legend_clear_of(rnx) and _legend_clear_of(tc)
    labels = [t.get_text() for t in rnx.get_legend().get_texts()]
    assert labels[0] == f"good (AUC {results['good'].auc:.3f})" and "random embedding (0)" in labels
    assert any(set(line.get_ydata()) == {0} and line.get_linestyle() == ":" for line in rnx.get_lines())
    # One entry per embedding; T and C told apart by the line style alone.
    assert [t.get_text() for t in tc.get_legend().get_texts()] == \
        ["good", "poor", "random embedding", "trustworthiness T", "continuity C"]
    # K < n/2 by default: beyond, T and C fall to 0 for any embedding.
    curves = [line for line in tc.get_lines() if line.get_linestyle() != ":"]
    assert len(curves) == 4 and {line.get_xdata()[-1] for line in curves} == {40}
    np.testing.assert_array_equal(curves[0].get_ydata(), results["good"].curves.loc[:40, "trustworthiness"])
    np.testing.assert_array_equal(curves[1].get_ydata(), results["good"].curves.loc[:40, "continuity"])
    (random,) = [line for line in tc.get_lines() if line.get_linestyle() == ":"]
    np.testing.assert_array_equal(random.get_ydata(), random_curves(81, 40)["trustworthiness"])

    ax = tovi.plot_trust_continuity(results, ax=Figure().add_subplot(), max_k=70)
    assert {line.get_xdata()[-1] for line in ax.get_lines()} == {70}
    with pytest.raises(ValueError, match="max_k must be a whole number"):
        tovi.plot_trust_continuity(results, ax=Figure().add_subplot(), max_k=2.5)
    assert _legend_clear_of(results["good"].plot(ax=Figure().add_subplot()))


def test_results_of_different_sizes_get_a_reference_line_each():
    rng = np.random.default_rng(2)
    small, large = rng.normal(size=(30, 3)), rng.normal(size=(50, 3))
    ax = tovi.plot_trust_continuity({"30": tovi.quality(small, small[:, :2]),
                                     "50": tovi.quality(large, large[:, :2])}, ax=Figure().add_subplot())
    random = [line for line in ax.get_lines() if line.get_linestyle() == ":"]
    assert [line.get_label() for line in random] == ["random embedding, n=30", "random embedding, n=50"]
    assert [len(line.get_xdata()) for line in random] == [14, 24]


def test_rank_error_curves_keep_their_legend_outside(pair):
    x, embeddings, _ = pair
    scores = {name: tovi.rank_error(x, e, k=[3, 10, 30]) for name, e in embeddings.items()}
    assert _legend_clear_of(tovi.plot_curve(scores, ax=Figure(figsize=(7, 4)).add_subplot()))


def _colour_bars(fig, panels):
    return [ax for ax in fig.axes if ax not in panels]


def test_an_item_map_shares_one_scale_only_for_one_measure_at_one_k(pair):
    _, embeddings, results = pair
    fig = tovi.plot_item_map(embeddings, results, measure="continuity", k=5)
    panels = fig.axes[:2]
    limits = {c.get_clim() for ax in panels for c in ax.collections}
    both = np.concatenate([results[n].per_item[("continuity", 5)] for n in results])
    assert limits == {(both.min(), both.max())}
    (bar,) = _colour_bars(fig, panels)
    assert bar.get_ylabel() == "continuity per item, k=5"
    assert [ax.get_title() for ax in panels] == ["good: continuity, k=5", "poor: continuity, k=5"]

    # Sizes given per result: 10 and 30 differ, so each panel has a scale
    # and a colour bar of its own.
    fig = tovi.plot_item_map(embeddings, results, k={"good": 10, "poor": 30})
    panels = fig.axes[:2]
    assert [ax.get_title() for ax in panels] == ["good: trustworthiness, k=10", "poor: trustworthiness, k=30"]
    assert [ax.collections[0].get_clim() for ax in panels] == [
        (results[n].per_item[("trustworthiness", s)].min(), results[n].per_item[("trustworthiness", s)].max())
        for n, s in (("good", 10), ("poor", 30))]
    assert [b.get_ylabel() for b in _colour_bars(fig, panels)] == \
        ["trustworthiness per item, k=10", "trustworthiness per item, k=30"]
    fig = tovi.plot_item_map(embeddings, results, k=5, same_scale=False)
    assert len(_colour_bars(fig, fig.axes[:2])) == 2
    with pytest.raises(ValueError, match="one colour scale compares one measure at one k.*good at k=10, "
                                         "poor at k=30"):
        tovi.plot_item_map(embeddings, results, k={"good": 10, "poor": 30}, same_scale=True)
    with pytest.raises(ValueError, match="good: no trustworthiness at k=30"):
        tovi.plot_item_map(embeddings, results, k=30)


def test_first_sizes_that_differ_are_not_put_on_one_scale(pair):
    x, embeddings, results = pair
    other = dict(results, poor=tovi.quality(x, embeddings["poor"], k=[10, 30]))
    fig = tovi.plot_item_map(embeddings, other)
    assert [ax.get_title() for ax in fig.axes[:2]] == ["good: trustworthiness, k=5", "poor: trustworthiness, k=10"]
    assert len(_colour_bars(fig, fig.axes[:2])) == 2


def _missing_points(ax):
    """(offsets, legend texts) of the grey items without a value."""
    grey = [c for c in ax.collections if c.get_array() is None]
    assert len(grey) == 1 and all(tuple(f) == to_rgba(MISSING_COLOUR) for f in grey[0].get_facecolors())
    return grey[0].get_offsets(), [t.get_text() for t in ax.get_legend().get_texts()]


def test_items_without_a_value_are_grey_and_counted_in_every_map(pair):
    x, embeddings, results = pair
    holes = [0, 7, 40]
    table = results["good"].per_item.copy()
    table.iloc[holes, :] = np.nan
    patched = tovi.Quality(results["good"].curves, results["good"].auc, table, results["good"].n,
                           results["good"].sums)
    fig = tovi.plot_item_map(embeddings, dict(results, good=patched), k=None, same_scale=False)
    offsets, texts = _missing_points(fig.axes[0])
    np.testing.assert_array_equal(offsets, embeddings["good"][holes])
    assert texts == ["no value (NaN): 3 items"]
    coloured = fig.axes[0].collections[0]
    assert len(coloured.get_offsets()) == 81 - 3 and not np.isnan(coloured.get_array()).any()
    assert fig.axes[1].get_legend() is None  # nothing missing there

    column = pd.Series(tovi.rank_error(x, embeddings["good"], k=10)[:, 0], name="k=10")
    column.iloc[[5]] = np.nan
    ax = tovi.plot_embedding(embeddings["good"], column, ax=Figure().add_subplot())
    offsets, texts = _missing_points(ax)
    np.testing.assert_array_equal(offsets, embeddings["good"][[5]])
    assert texts == ["no value (NaN): 1 item"]


def test_summary_gives_the_numbers_to_report(pair):
    _, _, results = pair
    q = results["good"]
    table = q.summary()
    assert list(table.columns) == ["value"] and table.index.names == ["measure", "K"]
    for measure in ("trustworthiness", "continuity", "r_nx"):
        for k in (5, 10):
            assert table.loc[(measure, k), "value"] == q.curves.loc[k, measure] == q.at(k)[measure]
    scalars = getattr(q, "scalars", None)
    expected = {"auc": q.auc} if scalars is None else dict(scalars)
    assert {m: table.loc[(m, ""), "value"] for m in expected} == pytest.approx(expected)
    assert list(q.summary(k=7).index.get_level_values("K").unique()[:1]) == [7]
    side = pd.concat([r.summary(k=[5, 10], name=name) for name, r in results.items()], axis=1)
    assert list(side.columns) == ["good", "poor"]
    assert list(side.loc[("r_nx", 10)]) == [r.curves.loc[10, "r_nx"] for r in results.values()]
    for k in (0, 80, 2.5):
        with pytest.raises(ValueError, match="the curves run from K = 1 to 79"):
            q.summary(k=[5, k])
    labelled = tovi.quality(np.arange(30.0).reshape(10, 3) ** 1.5, np.arange(10.0)[:, None] ** 1.2, k=3,
                            labels=[0, 1] * 5)
    assert labelled.summary().loc[("neighbourhood_hit", 3), "value"] == labelled.curves.loc[3, "neighbourhood_hit"]
    assert repr(labelled).splitlines()[1].split() == ["K", "T", "C", "R_NX", "hit"]
    short = tovi.quality(np.arange(30.0).reshape(10, 3) ** 1.5, np.arange(10.0)[:, None], max_k=4)
    assert list(short.summary().index) == [("trustworthiness", 4), ("continuity", 4), ("r_nx", 4)]


def test_repr_shows_the_size_and_the_key_numbers(pair):
    _, _, results = pair
    q = results["good"]
    text = repr(q)
    assert text.startswith("<tovi.Quality n=81, curves K = 1 .. 79, per item at k = 5, 10\n")
    rows = {line.split()[0]: line.split()[1:] for line in text.splitlines()[2:4]}
    assert rows["10"] == [f"{q.curves.loc[10, m]:.4f}" for m in ("trustworthiness", "continuity", "r_nx")]
    assert f"auc {q.auc:.4g}" in text and "tied" not in text
    grid = np.repeat(np.arange(10.0), 2)[:, None]  # pairs of equal rows: ties at every edge
    with pytest.warns(tovi.TiedNeighboursWarning):
        tied = tovi.quality(grid, grid, k=[2, 3])
    assert repr(tied).splitlines()[-1] == \
        f"  items with tied neighbours: {tied.tied[2]} at k = 2, {tied.tied[3]} at k = 3>"


def test_on_pyplot_s_own_figure_the_legend_stays_in_the_picture(pair):
    import matplotlib.pyplot as plt

    _, _, results = pair
    plt.figure(figsize=(5, 4))
    try:
        ax = results["good"].plot()
        assert _legend_clear_of(ax)
        legend, figure = ax.get_legend().get_window_extent(), ax.figure.bbox
        assert figure.x0 <= legend.x0 and legend.x1 <= figure.x1
    finally:
        plt.close("all")
