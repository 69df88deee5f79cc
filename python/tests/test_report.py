"""tovi.report: the page's data are the library's results to the bit, the
file is written whole and never over what the run reads, and in a real
browser (headless Chromium) the page opens without a console error, draws
every panel, answers a hover and a click with the item's values and its
neighbours' marks, and makes no network request."""
import base64
import json
import os
import re
import warnings

import numpy as np
import pandas as pd
import pytest

import tovi
from tovi import _report_page

import headless_chromium

MEASURES = ("trustworthiness", "continuity", "q_nx", "rank_error")


def page_data(path):
    """The page's embedded data, its arrays decoded as the page decodes them."""
    text = open(path, encoding="utf-8").read()
    found = re.search(r'<script type="application/json" id="tovi-data">(.*?)</script>', text, re.S)
    assert found, "the page holds no data element"

    def decoded(value):
        if isinstance(value, dict):
            if set(value) == {"f64"}:
                return np.frombuffer(base64.b64decode(value["f64"]), dtype="<f8")
            if set(value) == {"i32"}:
                return np.frombuffer(base64.b64decode(value["i32"]), dtype="<i4")
            return {key: decoded(v) for key, v in value.items()}
        if isinstance(value, list):
            return [decoded(v) for v in value]
        return value

    return decoded(json.loads(found.group(1)))


def same_bits(a, b):
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    return a.shape == b.shape and np.array_equal(a.view(np.int64), b.view(np.int64))


@pytest.fixture(scope="module")
def roll():
    """A small swiss roll in 3-D, two flat views of it and a class per turn,
    one item without a label, and a label that would close a script."""
    g = np.random.default_rng(7)
    n = 240
    t = 1.5 * np.pi * (1 + 2 * g.random(n))
    x = np.column_stack([t * np.cos(t), 21 * g.random(n), t * np.sin(t)])
    labels = np.where(t < 7, "inner", np.where(t < 10, "middle", "</script><b>outer"))
    labels = labels.astype(object)
    labels[5] = None
    embeddings = {"flat": x[:, [0, 2]], "unrolled": np.column_stack([t, x[:, 1]])}
    return x, embeddings, labels


@pytest.fixture(scope="module")
def written(roll, tmp_path_factory):
    x, embeddings, labels = roll
    path = tmp_path_factory.mktemp("report") / "roll.html"
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the one item without a label
        tovi.report(x, embeddings, labels=labels, k=7, path=path, n_jobs=2)
    return path, page_data(path)


def test_numbers_are_the_library_results_to_the_bit(roll, written):
    x, embeddings, labels = roll
    _, data = written
    assert data["format"] == 1 and data["tovi_version"] == tovi.__version__
    assert data["parameters"]["k"] == 7 and data["parameters"]["nitem"] == len(x)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for entry, (name, y) in zip(data["embeddings"], embeddings.items()):
            assert entry["name"] == name
            q = tovi.quality(x, y, k=7, labels=labels)
            s = tovi.shepard(x, y)
            assert same_bits(entry["curves"]["K"], q.curves.index)
            for key, column in (("R_NX", "r_nx"), ("T", "trustworthiness"), ("C", "continuity")):
                assert same_bits(entry["curves"][key], q.curves[column])
            for m in MEASURES:
                assert same_bits(entry["per_item"][m], q.per_item[(m, 7)])
            summary = entry["summary"]
            assert same_bits([summary["T"], summary["C"], summary["R_NX"], summary["MRRE_intrusion"],
                              summary["MRRE_extrusion"], summary["neighbourhood_hit"]],
                             q.curves.loc[7, ["trustworthiness", "continuity", "r_nx", "mrre_false", "mrre_lost",
                                              "neighbourhood_hit"]])
            assert same_bits([summary["AUC"], summary["K_max"], summary["Q_local"], summary["Q_global"]],
                             [q.auc, q.scalars["k_max"], q.scalars["q_local"], q.scalars["q_global"]])
            assert same_bits([summary["stress"], summary["scaled_stress"], summary["pearson"], summary["spearman"]],
                             [s.normalized_stress, s.scale_normalized_stress, s.pearson_r, s.spearman_rho])
            bins = entry["shepard"]["bins"]
            assert np.array_equal(entry["shepard"]["histogram"].reshape(bins, bins), s.histogram)
            assert same_bits(entry["shepard"]["reference_range"] + entry["shepard"]["embedding_range"],
                             [s.x_low, s.x_high, s.y_low, s.y_high])
            assert same_bits(entry["coordinates"]["x"], y[:, 0]) and same_bits(entry["coordinates"]["y"], y[:, 1])
    from tovi.quality_plot import random_curves

    chance = random_curves(len(x), len(x) - 2)
    assert same_bits(data["random"]["R_NX"], chance["r_nx"]) and same_bits(data["random"]["T"],
                                                                          chance["trustworthiness"])


def test_nearest_lists_are_the_neighbourhoods_the_measures_count(roll, written):
    """Each item's share kept, q_nx, is the overlap of its two lists over k;
    the lists hold k distinct other items, nearest first in the reference."""
    x, _, _ = roll
    _, data = written
    n, k = len(x), 7
    reference = data["reference_neighbours"].reshape(n, k)
    d = np.sqrt(((x[:, None, :] - x[None, :, :]) ** 2).sum(-1))
    for r in range(n):
        assert r not in reference[r] and len(set(reference[r])) == k
        assert np.all(np.diff(d[r, reference[r]]) >= 0)
        assert d[r, reference[r]].max() <= np.delete(d[r], np.r_[reference[r], r]).min()
    for entry in data["embeddings"]:
        lists = entry["neighbours"].reshape(n, k)
        kept = np.array([len(set(reference[r]) & set(lists[r])) for r in range(n)])
        assert np.array_equal(kept / k, entry["per_item"]["q_nx"])


def test_items_labels_and_markup_that_a_value_cannot_break(written):
    path, data = written
    labels = data["items"]["labels"]
    assert labels[5] is None and "</script><b>outer" in labels and data["items"]["names"] is None
    text = open(path, encoding="utf-8").read()
    assert text.count("</script>") == text.count("<script")  # no value closed an element
    # Outside the plotting script (whose comments name web pages) the page
    # names no address, so it can fetch none.
    page = re.sub(r"<script>.*?\n</script>", "", text, count=1, flags=re.S)
    assert not re.search(r"https?://", page.replace('"http://www.w3.org/2000/svg"', ""))
    assert not re.search(r"<(script|link|img|iframe|object|embed|source)\b[^>]*\b(src|href)\s*=", text, re.I)


def test_dataframes_anndata_and_a_matrix_without_a_map(roll, tmp_path):
    x, embeddings, labels = roll
    names = [f"cell{i}" for i in range(len(x))]
    frame = pd.DataFrame(x, index=names)
    y = embeddings["unrolled"]
    distances = np.sqrt(((y[:, None, :] - y[None, :, :]) ** 2).sum(-1))
    path = tmp_path / "frames.html"
    tovi.report(frame, pd.DataFrame(distances, index=names, columns=names), embedding_metric="precomputed",
                k=5, path=path)
    data = page_data(path)
    assert data["items"]["names"] == names and data["embeddings"][0]["coordinates"] is None
    assert data["parameters"]["metric_embedding"] == "precomputed"
    anndata = pytest.importorskip("anndata")
    cells = anndata.AnnData(x)
    cells.obs_names = names
    cells.obsm["X_flat"], cells.obsm["X_unrolled"] = embeddings["flat"], y
    cells.obs["turn"] = pd.Categorical(np.where(np.arange(len(x)) % 2 == 0, "even", "odd"))
    tovi.report(cells, ["X_flat", "X_unrolled"], labels="turn", k=5, path=path)
    data = page_data(path)
    assert [e["name"] for e in data["embeddings"]] == ["X_flat", "X_unrolled"]
    assert data["items"]["names"] == names and data["items"]["labels"][:2] == ["even", "odd"]
    assert data["parameters"]["labels"] == "turn"
    with pytest.raises(ValueError, match="distinct names"):
        tovi.report(cells, ["X_flat", "X_flat"], k=5, path=tmp_path / "twice.html")
    q = tovi.quality(x, y, k=5, labels=cells.obs["turn"].to_numpy())
    assert same_bits(data["embeddings"][1]["per_item"]["trustworthiness"], q.per_item[("trustworthiness", 5)])


def test_refusals_leave_the_file_as_it_was(roll, tmp_path, monkeypatch):
    x, embeddings, _ = roll
    path = tmp_path / "kept.html"
    path.write_text("earlier")
    with pytest.raises(ValueError, match="k=500"):
        tovi.report(x, embeddings, k=500, path=path)
    plotly_copy = tmp_path / "plotly.js"
    plotly_copy.write_text(_report_page.plotting_script_path().read_text(encoding="utf-8"))
    monkeypatch.setenv("TOVI_PLOTLY_JS", str(plotly_copy))
    with pytest.raises(ValueError, match="a file that this report reads"):
        tovi.report(x, embeddings, k=5, path=plotly_copy)
    with pytest.raises(FileNotFoundError, match="plotly_js="):  # named, it is not passed over for the variable's
        tovi.report(x, embeddings, k=5, path=path, plotly_js=tmp_path / "absent.js")
    monkeypatch.setenv("TOVI_PLOTLY_JS", str(tmp_path / "absent.js"))
    with pytest.raises(FileNotFoundError, match="TOVI_PLOTLY_JS"):
        tovi.report(x, embeddings, k=5, path=path)
    assert path.read_text() == "earlier"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kept.html", "plotly.js"]  # no temporary left


def test_a_template_without_its_placeholders_is_refused():
    with pytest.raises(ValueError, match="TOVI_REPORT_DATA"):
        _report_page.page({}, "<html>\n<!-- TOVI_PLOTTING_SCRIPT -->\n</html>", "")


# ---- In the browser -------------------------------------------------------------

def test_the_page_opens_offline_with_every_panel(browser, written):
    path, data = written
    browser.console(), browser.network()
    browser.open(path)
    state = browser.driver.execute_script("""
        var r = window.toviReport;
        function drawn(id) { var e = document.getElementById(id); return !!(e && e.classList.contains('js-plotly-plot')); }
        return { errors: r.errors, curves: [drawn('curve-rnx'), drawn('curve-tc')],
                 maps: [drawn('map-plot-0'), drawn('map-plot-1')], shepards: [drawn('shepard-plot-0'), drawn('shepard-plot-1')],
                 summary: document.querySelectorAll('#summary tbody tr').length,
                 parameters: document.getElementById('parameters').textContent,
                 canvases: document.querySelectorAll('#map-plot-0 canvas').length,
                 resources: performance.getEntriesByType('resource').map(function (e) { return e.name; }),
                 legend: document.getElementById('curve-rnx').textContent };
        """)
    assert state["errors"] == [] and headless_chromium.severe(browser.console()) == []
    assert state["curves"] == [True, True] and state["maps"] == [True, True] and state["shepards"] == [True, True]
    assert state["summary"] == 2 and "tovi version" in state["parameters"] and tovi.__version__ in state["parameters"]
    assert state["canvases"] > 0  # the maps are WebGL
    auc = data["embeddings"][0]["summary"]["AUC"]
    assert f"flat (AUC {auc:.3f})" in state["legend"] and "random (AUC 0)" in state["legend"]
    assert state["resources"] == []
    # The page's own file and inline images; the browser's own pages
    # (chrome://, its start page's) are no request of the page.
    fetched = [url for url in browser.network() if not url.startswith(("chrome://", "chrome-untrusted://"))]
    assert fetched and all(url.startswith(("file://", "data:", "blob:")) for url in fetched), fetched


def test_hover_and_click_show_values_and_mark_neighbours(browser, written):
    from selenium.webdriver.common.action_chains import ActionChains

    path, data = written
    browser.open(path)
    y = data["embeddings"][1]["coordinates"]
    points = np.column_stack([y["x"], y["y"]])
    gaps = np.sqrt(((points[:, None] - points[None]) ** 2).sum(-1)) + np.eye(len(points)) * 1e9
    item = int(np.argmax(gaps.min(axis=1)))  # the most isolated item, so the pointer finds it alone
    plot = browser.driver.find_element("id", "map-plot-1")
    dx, dy = browser.pixel("map-plot-1", *points[item])
    ActionChains(browser.driver).move_to_element_with_offset(plot, int(round(dx)), int(round(dy))).perform()
    hovered = browser.driver.execute_script("return window.toviReport.hovered;")
    assert hovered["item"] == item and hovered["label"] == data["items"]["labels"][item]
    for values, entry in zip(hovered["values"], data["embeddings"]):
        assert values["embedding"] == entry["name"]
        assert same_bits([values[m] for m in MEASURES], [entry["per_item"][m][item] for m in MEASURES])
    assert browser.driver.find_element("id", "tooltip").is_displayed()
    ActionChains(browser.driver).click().perform()
    report = browser.driver.execute_script("""
        var r = window.toviReport, out = { selected: r.selected, marked: r.marked, overlays: [] };
        r.maps.forEach(function (m) {
          out.overlays.push(['kept', 'lost', 'false', 'selected'].map(function (c) {
            return m.div.querySelectorAll('svg.marks .mark.' + c).length; }));
        });
        return out;""")
    assert report["selected"] == item
    k = data["parameters"]["k"]
    reference = list(data["reference_neighbours"][item * k:(item + 1) * k])
    for overlay, entry in zip(report["overlays"], data["embeddings"]):
        marks = report["marked"][entry["name"]]
        embedding = list(entry["neighbours"][item * k:(item + 1) * k])
        assert marks["reference"] == reference and marks["embedding"] == embedding
        assert marks["lost"] == [j for j in reference if j not in embedding]
        assert marks["false"] == [j for j in embedding if j not in reference]
        assert marks["kept"] == [j for j in reference if j in embedding]
        assert overlay == [len(marks["kept"]), len(marks["lost"]), len(marks["false"]), 1]
    assert headless_chromium.severe(browser.console()) == []


def test_colour_selector_shares_one_scale_and_shows_missing(browser, written):
    path, data = written
    browser.open(path)
    shown = browser.driver.execute_script("""
        var r = window.toviReport; r.setColour('rank_error');
        var scale = r.maps.map(function (m) { return m.range; });
        var bar = r.maps[1].div.data[r.maps[1].div.data.length - 1].marker;
        r.setColour('label');
        return { scale: scale, bar: [bar.cmin, bar.cmax, bar.showscale], missing: r.maps.map(function (m) { return Array.from(m.missing); }),
                 missingName: r.maps[0].div.data[r.maps[0].groups.length - 1].name,
                 legend: document.querySelector('#map-plot-0 .legend').textContent };""")
    values = np.concatenate([e["per_item"]["rank_error"] for e in data["embeddings"]])
    assert shown["scale"] == [[values.min(), values.max()]] * 2
    assert shown["bar"] == [values.min(), values.max(), True]
    assert shown["missing"] == [[5], [5]] and shown["missingName"] == "no label"
    assert "</script><b>outer" in shown["legend"]  # a label is shown as written, not read as markup
    browser.driver.find_element("id", "label-shapes").click()
    symbols = browser.driver.execute_script("""
        var m = window.toviReport.maps[0];
        return m.groups.slice(0, -1).map(function (g, t) { return [g[0], m.div.data[t].marker.symbol[0]]; });""")
    codes = {label: c for c, label in enumerate(dict.fromkeys(v for v in data["items"]["labels"] if v is not None))}
    shapes = ["circle", "square", "diamond", "cross"]
    assert [symbol for _, symbol in symbols] == [shapes[codes[data["items"]["labels"][i]]] for i, _ in symbols]
    assert headless_chromium.severe(browser.console()) == []


def test_a_matrix_embedding_says_it_has_no_map(browser, roll, tmp_path):
    x, embeddings, _ = roll
    y = embeddings["flat"]
    path = tmp_path / "matrix.html"
    tovi.report(x, {"matrix": np.sqrt(((y[:, None] - y[None]) ** 2).sum(-1))}, embedding_metric="precomputed",
                k=5, path=path)
    browser.open(path)
    text = browser.driver.find_element("id", "map-0").text
    assert "no map" in text and headless_chromium.severe(browser.console()) == []
    browser.driver.execute_script("window.toviReport.select(3);")
    assert browser.driver.execute_script("return window.toviReport.marked.matrix.reference.length;") == 5


def test_a_plotting_script_too_old_is_said_on_the_page(browser, roll, tmp_path, monkeypatch):
    x, embeddings, _ = roll
    old = tmp_path / "old-plotly.js"
    old.write_text("window.Plotly = { version: '1.31.0', newPlot: function () {} };")
    monkeypatch.setenv("TOVI_PLOTLY_JS", str(old))
    path = tmp_path / "old.html"
    tovi.report(x, {"flat": embeddings["flat"]}, k=5, path=path)
    browser.open(path)
    errors = browser.driver.execute_script("return window.toviReport.errors;")
    assert len(errors) == 1 and "1.31.0" in errors[0] and "older than the page needs" in errors[0]
    assert errors[0] in browser.driver.find_element("id", "errors").text
