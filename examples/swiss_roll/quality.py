"""The quality measures of the swiss roll's two embeddings, and the pictures
of the README and docs/quality.md: R_NX with the AUC, T and C, and the
per-item trustworthiness on one colour scale.

    /usr/bin/python3 examples/swiss_roll/quality.py [OUTDIR]

(with the package importable: from a checkout after `make build`, it is
found in python/, its module in build/src/.)
"""
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parents[1] / "python"))
import tovi  # noqa: E402


def main(outdir):
    data = np.loadtxt(here / "data.csv", delimiter=",", skiprows=1, usecols=(1, 2, 3))
    embeddings = {name: np.loadtxt(here / f"{name}.csv", delimiter=",", skiprows=1, usecols=(1, 2))
                  for name in ("unrolled", "projection")}
    results = {name: tovi.quality(data, e, k=[10, 50]) for name, e in embeddings.items()}
    for name, q in results.items():
        at = q.curves.loc[[10, 50]]
        print(f"{name:>10}: T(10) {at.loc[10, 'trustworthiness']:.3f}  C(10) {at.loc[10, 'continuity']:.3f}  "
              f"T(50) {at.loc[50, 'trustworthiness']:.3f}  C(50) {at.loc[50, 'continuity']:.3f}  AUC {q.auc:.3f}")
    outdir.mkdir(parents=True, exist_ok=True)
    fig = tovi.plot_quality(results)
    fig.savefig(outdir / "quality_curves.png", dpi=90)
    plt.close(fig)
    fig = tovi.plot_item_map(embeddings, results, measure="trustworthiness", k=10)
    fig.savefig(outdir / "quality_map.png", dpi=90)
    plt.close(fig)


if __name__ == "__main__":
    main(Path(sys.argv[1]) if len(sys.argv) > 1 else here)
