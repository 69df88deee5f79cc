"""The swiss roll's report page: 3000 items of a 3-D swiss roll against two
2-D embeddings from scikit-learn, PCA (which folds the roll flat and
brings its turns together) and Isomap (which unrolls it), the items
labelled by the turn they lie on.

    python3 examples/swiss_roll/report.py OUT.html [--screenshot OUT.png]

With --screenshot, headless Chromium opens the page, marks the item of
lowest trustworthiness in PCA and saves the picture (docs/report.png is made so).
"""
import argparse
import sys
from pathlib import Path

import numpy as np
from sklearn.datasets import make_swiss_roll
from sklearn.decomposition import PCA
from sklearn.manifold import Isomap

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parents[1] / "python"))
import tovi  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("page")
    parser.add_argument("--screenshot")
    parser.add_argument("--n", type=int, default=3000)
    args = parser.parse_args()
    x, t = make_swiss_roll(args.n, noise=0.3, random_state=0)
    turn = np.where(t < 3 * np.pi, "inner turn", np.where(t < 4 * np.pi, "middle turn", "outer turn"))
    embeddings = {"PCA": PCA(n_components=2, random_state=0).fit_transform(x),
                  "Isomap": Isomap(n_neighbors=10, n_components=2).fit_transform(x)}
    tovi.report(x, embeddings, labels=turn, k=10, path=args.page, n_jobs=-1)
    print(f"wrote {args.page}")
    if args.screenshot:
        sys.path.insert(0, str(here.parents[1] / "python" / "tests"))
        import headless_chromium

        browser = headless_chromium.Browser()
        try:
            browser.driver.set_window_size(1400, 2050)
            browser.open(args.page)
            # The item PCA serves worst: the most false neighbours, far in the roll.
            scores = tovi.quality(x, embeddings["PCA"], k=10).per_item[("trustworthiness", 10)]
            item = int(np.argmin(scores.to_numpy()))
            browser.driver.execute_script("window.toviReport.select(arguments[0]);", item)
            browser.driver.save_screenshot(args.screenshot)
            print(f"wrote {args.screenshot}")
        finally:
            browser.close()


if __name__ == "__main__":
    main()
