"""Judging a t-SNE map the way a single-cell analysis would, on data that
scikit-learn ships: the 1797 8 x 8 images of handwritten digits, held in an
AnnData as cells would be (pixels as genes, the digit as the cell type).

The usual pipeline stores a PCA and a t-SNE in .obsm; tovi then says how
well the t-SNE keeps the neighbourhoods of the PCA, against a map of the
first two principal components alone, how well each keeps the cells of a
digit together (the neighbourhood hit, labels="digit"), and which cells it
tears: all of it written back into the object, which is saved as an .h5ad
file.

    python3 digits_anndata.py [OUTDIR]      (default: ./digits-out)

Needs anndata, scikit-learn and matplotlib (Debian: python3-sklearn
python3-matplotlib; anndata from PyPI or python3-anndata).
"""
import sys
from pathlib import Path

import anndata
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
from sklearn.datasets import load_digits  # noqa: E402
from sklearn.decomposition import PCA  # noqa: E402
from sklearn.manifold import TSNE  # noqa: E402

import tovi  # noqa: E402

K = 10  # neighbours per cell for the per-cell measures


def digits_as_cells():
    """The digits as an AnnData: .X the 64 pixel values, .obs["digit"] the
    label, a 30-component PCA, its first two components, and a t-SNE of the
    PCA (as scanpy computes t-SNE) in .obsm."""
    digits = load_digits()
    adata = anndata.AnnData(
        X=digits.data.astype(np.float32),
        obs=pd.DataFrame({"digit": pd.Categorical(digits.target.astype(str))},
                         index=[f"image-{i:04d}" for i in range(len(digits.target))]))
    pca = PCA(n_components=30, random_state=0).fit_transform(digits.data)
    adata.obsm["X_pca"] = pca
    adata.obsm["X_pc12"] = pca[:, :2]
    adata.obsm["X_tsne"] = TSNE(n_components=2, init="pca", learning_rate="auto", perplexity=30,
                                random_state=0).fit_transform(pca)
    return adata


def main(out):
    out.mkdir(parents=True, exist_ok=True)
    adata = digits_as_cells()
    print(f"{adata.n_obs} cells x {adata.n_vars} pixels; .obsm: {', '.join(adata.obsm.keys())}")

    # The curves over every K (AUC) and the per-cell measures at K, for each
    # map, under a key of its own in .obs and .uns.
    maps = {"t-SNE": "X_tsne", "PC1-2": "X_pc12"}
    results = {}
    for name, key in maps.items():
        results[name] = tovi.quality(adata, embedding=key, reference="X_pca", k=K, n_jobs=-1, labels="digit",
                                     key_added=f"tovi_{key[2:]}")
    tovi.rank_error(adata, embedding="X_tsne", reference="X_pca", k=[K, 50], n_jobs=-1, key_added="tovi_tsne")

    # The neighbourhood hit: the share of each cell's K nearest that are of
    # its own digit (its cell type), beside what the PCA itself reaches.
    print(f"{'map':8} {'AUC R_NX':>9} {'T(10)':>7} {'C(10)':>7} {'R_NX(10)':>9} {'hit(10)':>8}")
    for name, q in results.items():
        at = q.at(K)
        hit = q.curves.loc[K, "neighbourhood_hit"]
        print(f"{name:8} {q.auc:9.3f} {at['trustworthiness']:7.3f} {at['continuity']:7.3f} {at['r_nx']:9.3f} "
              f"{hit:8.3f}")
    ceiling = results["t-SNE"].curves.loc[K, "neighbourhood_hit_reference"]
    print(f"in the PCA itself, {ceiling:.3f} of each cell's {K} nearest are of its digit")
    best = max(results, key=lambda name: results[name].auc)
    print(f"{best} keeps the PCA's neighbourhoods best (AUC of R_NX over log K)")

    # Which cells the t-SNE tears: those whose nearest neighbours in the map
    # are far in the PCA (low trustworthiness), by digit and one by one.
    trust = adata.obs[f"tovi_tsne_trustworthiness_k{K}"]
    by_digit = trust.groupby(adata.obs["digit"]).mean().sort_values()
    print("mean trustworthiness per digit, worst first: "
          + ", ".join(f"{digit} {value:.3f}" for digit, value in by_digit.items()))
    worst = trust.nsmallest(5)
    print("the 5 least trustworthy cells: "
          + ", ".join(f"{cell} (digit {adata.obs.loc[cell, 'digit']}, {value:.3f})" for cell, value in worst.items()))

    fig = tovi.plot_quality(results)
    fig.savefig(out / "quality.png", dpi=100)
    plt.close(fig)
    fig = tovi.plot_item_map({name: adata.obsm[key] for name, key in maps.items()}, results,
                             measure="trustworthiness", k=K)
    fig.savefig(out / "trustworthiness_map.png", dpi=100)
    plt.close(fig)
    adata.write_h5ad(out / "digits.h5ad")
    print(f"wrote {out / 'quality.png'}, {out / 'trustworthiness_map.png'} and {out / 'digits.h5ad'}")


if __name__ == "__main__":
    main(Path(sys.argv[1] if len(sys.argv) > 1 else "digits-out"))
