#!/usr/bin/env python3
"""Writes the inputs of the cross-host cases of the other metrics and of
matrices of dissimilarities (metric_cases.csv), deterministically.

Values are multiples of 1/8, so every host's number parser reads them
exactly; NA marks a missing coordinate (never an entry of a matrix). A
matrix file is square, row i holding item i's dissimilarity to every item.
Run from this folder, then regenerate the expected results with `make cases`.
"""
import random


def coordinates(rng, n, dim, missing=0.0):
    rows = []
    for _ in range(n):
        rows.append([None if rng.random() < missing else round(rng.gauss(0.0, 1.5) * 8) / 8 for _ in range(dim)])
    return rows


def matrix(rng, n, symmetric):
    """A matrix of dissimilarities with a few ties; not symmetric unless
    asked, and its diagonal not always the smallest entry of its row."""
    m = [[float(rng.randint(0, 40)) / 8 for _ in range(n)] for _ in range(n)]
    for i in range(n):
        m[i][i] = 0.0 if symmetric or i % 5 else 2.5
        if symmetric:
            for j in range(i):
                m[i][j] = m[j][i]
    return m


def write(path, rows):
    with open(path, "w", newline="") as f:
        for row in rows:
            f.write(",".join("NA" if v is None else repr(float(v)) for v in row) + "\n")


def main():
    rng = random.Random(20261220)
    cases = {
        "metric_cosine_manhattan": (coordinates(rng, 40, 6), coordinates(rng, 40, 2)),
        "metric_missing": (coordinates(rng, 30, 5, 0.1), coordinates(rng, 30, 2, 0.1)),
        "metric_precomputed": (matrix(rng, 70, symmetric=False), coordinates(rng, 70, 2)),
        "metric_precomputed_both": (matrix(rng, 66, symmetric=True), matrix(rng, 66, symmetric=False)),
        "metric_chebyshev": (coordinates(rng, 40, 6), coordinates(rng, 40, 2)),
        "metric_chebyshev_missing": (coordinates(rng, 30, 5, 0.15), coordinates(rng, 30, 3, 0.1)),
    }
    for name, (x, y) in cases.items():
        write(f"{name}.x.csv", x)
        write(f"{name}.y.csv", y)


if __name__ == "__main__":
    main()
