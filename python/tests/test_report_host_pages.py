"""The pages that the tool (tovi --report) and R (report()) write of the
shared fixture (tests/cases/report), opened in headless Chromium: no console
error, every panel drawn, a real click on an item marks its neighbours as
the page's own data lists them, and no network request.

The tool is TOVI_TOOL, else build/cli/tovi; R's package is the library that
TOVI_R_LIBRARY names, else build/r-package/lib (where r/run_tests.sh
installs it). CTest runs this file once the R package's test has installed
it; either host missing skips its case, saying what is missing."""
import os
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

import tovi
from tovi import _report_page

import headless_chromium

ROOT = Path(__file__).resolve().parents[2]
FIXTURE = ROOT / "tests" / "cases" / "report"
K = 5


def _built(variable, default):
    """The path that the variable names, else the build tree's; and how to say it."""
    named = os.environ.get(variable)
    return (Path(named), f"{named} ({variable})") if named else (default, f"{default} ({variable} names another)")


def cli_page(path, plotly_js):
    tool, where = _built("TOVI_TOOL", ROOT / "build" / "cli" / "tovi")
    if not os.access(tool, os.X_OK):
        pytest.skip(f"the tool is not built: no {where}")
    files = [str(FIXTURE / f) for f in ("reference.csv", "flat.csv", "line.csv")]
    run = subprocess.run([str(tool), "--quiet", "--report", str(path), "--k", str(K), "--labels",
                          str(FIXTURE / "labels.csv"), "--plotly-js", str(plotly_js), *files],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr


R_PAGE = """
dir <- commandArgs(TRUE)[1]
read <- function(f) as.matrix(utils::read.csv(file.path(dir, f), row.names = 1))
labels <- utils::read.csv(file.path(dir, "labels.csv"), na.strings = "NA")
suppressWarnings(tovi::report(read("reference.csv"), list(flat = read("flat.csv"), line = read("line.csv")),
                              labels = stats::setNames(labels$class, labels$name), k = as.integer(commandArgs(TRUE)[4]),
                              file = commandArgs(TRUE)[2], plotly_js = commandArgs(TRUE)[3]))
"""


def r_page(path, plotly_js):
    library, where = _built("TOVI_R_LIBRARY", ROOT / "build" / "r-package" / "lib")
    rscript = shutil.which("Rscript")
    if rscript is None:
        pytest.skip("R is not installed (Debian: r-base-core)")
    if not (library / "tovi" / "DESCRIPTION").is_file():
        pytest.skip(f"R's package tovi is not installed in {where}, where r/run_tests.sh installs it")
    env = dict(os.environ, R_LIBS=str(library))
    run = subprocess.run([rscript, "-e", R_PAGE, str(FIXTURE), str(path), str(plotly_js), str(K)],
                         capture_output=True, text=True, env=env)
    assert run.returncode == 0, run.stderr


HOSTS = {"cli": cli_page, "r": r_page}


@pytest.mark.parametrize("host", sorted(HOSTS))
def test_a_hosts_page_opens_offline_and_marks_a_clicked_items_neighbours(host, browser, tmp_path):
    from selenium.webdriver.common.action_chains import ActionChains

    path = tmp_path / f"{host}.html"
    plotly_js = _report_page.plotting_script_path()  # the copy Python's page takes: one script for all
    HOSTS[host](path, plotly_js)
    browser.console(), browser.network()
    browser.open(path)
    state = browser.driver.execute_script("""
        var r = window.toviReport, d = r.data;
        function drawn(id) { var e = document.getElementById(id); return !!(e && e.classList.contains('js-plotly-plot')); }
        return { errors: r.errors, host: d.parameters.host, version: d.tovi_version, k: d.parameters.k,
                 curves: [drawn('curve-rnx'), drawn('curve-tc')],
                 maps: d.embeddings.map(function (e, i) { return drawn('map-plot-' + i); }),
                 shepards: d.embeddings.map(function (e, i) { return drawn('shepard-plot-' + i); }),
                 canvases: d.embeddings.map(function (e, i) { return document.querySelectorAll('#map-plot-' + i + ' canvas').length; }),
                 summary: document.querySelectorAll('#summary tbody tr').length,
                 parameters: document.getElementById('parameters').textContent,
                 resources: performance.getEntriesByType('resource').map(function (e) { return e.name; }),
                 reference: Array.from(d.reference_neighbours),
                 embeddings: d.embeddings.map(function (e) {
                   return { name: e.name, neighbours: Array.from(e.neighbours),
                            x: Array.from(e.coordinates.x), y: Array.from(e.coordinates.y) }; }) };
        """)
    assert state["errors"] == [] and headless_chromium.severe(browser.console()) == []
    assert state["host"] == host and state["k"] == K and len(state["embeddings"]) == 2
    assert state["version"] == tovi.__version__  # this checkout's host, not a copy left from an older build
    assert state["curves"] == [True, True] and state["maps"] == [True, True] and state["shepards"] == [True, True]
    assert all(c > 0 for c in state["canvases"]), state["canvases"]  # the maps are WebGL
    assert state["summary"] == 2 and state["version"] in state["parameters"]

    # A real click on the map's most isolated item, so the pointer finds it alone.
    flat = state["embeddings"][0]
    points = np.column_stack([flat["x"], flat["y"]])
    gaps = np.sqrt(((points[:, None] - points[None]) ** 2).sum(-1)) + np.eye(len(points)) * 1e9
    item = int(np.argmax(gaps.min(axis=1)))
    dx, dy = browser.pixel("map-plot-0", *points[item])
    plot = browser.driver.find_element("id", "map-plot-0")
    ActionChains(browser.driver).move_to_element_with_offset(plot, int(round(dx)), int(round(dy))).click().perform()
    shown = browser.driver.execute_script("""
        var r = window.toviReport, out = { selected: r.selected, marked: r.marked, overlays: [] };
        r.maps.forEach(function (m) {
          out.overlays.push(['kept', 'lost', 'false', 'selected'].map(function (c) {
            return m.div.querySelectorAll('svg.marks .mark.' + c).length; }));
        });
        return out;""")
    assert shown["selected"] == item
    reference = state["reference"][item * K:(item + 1) * K]
    assert len(set(reference) - {item, -1}) == K
    for overlay, entry in zip(shown["overlays"], state["embeddings"]):
        marks = shown["marked"][entry["name"]]
        embedding = entry["neighbours"][item * K:(item + 1) * K]
        assert marks["reference"] == reference and marks["embedding"] == embedding
        assert marks["kept"] == [j for j in reference if j in embedding]
        assert marks["lost"] == [j for j in reference if j not in embedding]
        assert marks["false"] == [j for j in embedding if j not in reference]
        assert overlay == [len(marks["kept"]), len(marks["lost"]), len(marks["false"]), 1]
    assert headless_chromium.severe(browser.console()) == []

    # The page's own file and inline images; the browser's own pages
    # (chrome://, its start page's) are no request of the page.
    assert state["resources"] == []
    fetched = [url for url in browser.network() if not url.startswith(("chrome://", "chrome-untrusted://"))]
    assert path.as_uri() in fetched, fetched
    assert all(url == path.as_uri() or url.startswith(("data:", "blob:")) for url in fetched), fetched
