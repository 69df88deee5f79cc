"""Benchmark: the report page's size, and its load and click times in
headless Chromium, at n items.

    TOVI_EXT_MODULE=build/src/tovi_ext.so /usr/bin/python3 python/bench/report_page.py [n] [n_jobs] [repeats]

n items of a 3-D swiss roll against its first and third coordinates (the
roll seen from its side), one embedding, k = 10, labels by turn (default
n = 10 000, every core, 3 repeats). Prints the time to compute and write
the page, its size, then per repeat: the load time (from the navigation's
start to the first frame with every panel drawn, by the page's clock; and
by WebDriver's, from its request to its seeing the page ready) and a click's answer
time (marking an item's neighbours in every panel, to the next frame
drawn), once through the page's own handler and once as a real mouse click
sent by WebDriver (which adds the driver's round trip).
"""
import os
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent))
sys.path.insert(0, str(here.parent / "tests"))
import tovi  # noqa: E402
import headless_chromium  # noqa: E402

ANSWER = """
var done = arguments[arguments.length - 1], r = window.toviReport, t0 = performance.now();
r.select(arguments[0]);
requestAnimationFrame(function () { requestAnimationFrame(function () { done(performance.now() - t0); }); });
"""

CLICKED = """
var done = arguments[arguments.length - 1], r = window.toviReport, item = arguments[0], t0 = performance.now();
(function wait() {
  if (r.selected === item) {
    requestAnimationFrame(function () { done(performance.now() - t0); });
  } else if (performance.now() - t0 > 10000) { done(-1); } else { setTimeout(wait, 1); }
})();
"""


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else -1
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    g = np.random.default_rng(0)
    t = 1.5 * np.pi * (1 + 2 * g.random(n))
    x = np.column_stack([t * np.cos(t), 21 * g.random(n), t * np.sin(t)])
    turn = np.where(t < 3 * np.pi, "inner", np.where(t < 4 * np.pi, "middle", "outer"))
    folder = tempfile.mkdtemp(prefix="tovi-report-bench-")
    path = os.path.join(folder, f"report-{n}.html")
    start = time.perf_counter()
    tovi.report(x, {"side view": x[:, [0, 2]]}, labels=turn, k=10, path=path, n_jobs=jobs)
    print(f"n = {n}: computed and wrote the page in {time.perf_counter() - start:.1f} s; "
          f"{os.path.getsize(path) / 2**20:.1f} MiB")
    from selenium.webdriver.common.action_chains import ActionChains

    browser = headless_chromium.Browser()
    try:
        for repeat in range(repeats):
            opened = browser.open(path, timeout=300)
            # From the navigation's start to the first frame after every panel is drawn.
            load = browser.driver.execute_async_script("""
                var done = arguments[arguments.length - 1], t = window.toviReport.timings;
                (function wait() { if (t.firstFrame) done(t.firstFrame); else setTimeout(wait, 5); })();""") / 1000
            item = int(g.integers(n))
            answer = browser.driver.execute_async_script(ANSWER, item)
            browser.driver.execute_script("window.toviReport.clear();")
            # A real click on the first map, at the pixel of an item.
            dx, dy, target = browser.driver.execute_script("""
                var gd = document.getElementById('map-plot-0'), L = gd._fullLayout, rect = gd.getBoundingClientRect();
                var i = arguments[0];
                var e = window.toviReport.data.embeddings[0].coordinates;
                return [L._size.l + L.xaxis.l2p(e.x[i]) - rect.width / 2, L._size.t + L.yaxis.l2p(e.y[i]) - rect.height / 2, i];
                """, item)
            plot = browser.driver.find_element("id", "map-plot-0")
            ActionChains(browser.driver).move_to_element_with_offset(plot, int(round(dx)), int(round(dy))).perform()
            began = time.perf_counter()
            ActionChains(browser.driver).click().perform()
            hit = browser.driver.execute_script("return window.toviReport.selected;")
            clicked = time.perf_counter() - began
            errors = [e for e in browser.console() if e["level"] == "SEVERE"]
            print(f"  repeat {repeat + 1}: load {load:.2f} s ({opened:.2f} s by WebDriver's clock), click answered in {answer:.0f} ms "
                  f"(handler to next frame), a real click {clicked * 1000:.0f} ms (WebDriver round trip, "
                  f"item {hit}{'' if hit is not None else ': no item under the pointer'}), "
                  f"{len(errors)} console errors")
    finally:
        browser.close()
        os.unlink(path)
        os.rmdir(folder)


if __name__ == "__main__":
    main()
