#!/usr/bin/env python3
"""Writes the input matrices of the cross-host case set (deterministic).

Values are multiples of 1/8, so every host's number parser reads them
exactly; NA marks a missing coordinate. Run from this folder, then
regenerate the expected results with `make cases`.
"""
import random

# name: (items, xdim, ydim, style, missing rate). The cases of 150 items and
# more reach the fast ranking routes (from 64 entries a row), so that every
# host's build of the core is compared on them too, not only on the plain
# quicksort; new cases go last, so that the earlier ones keep their values.
CASES = {
    "gaussian": (30, 5, 2, "normal", 0.0),
    "grid_ties": (24, 3, 2, "grid", 0.0),
    "correlation": (25, 6, 3, "normal", 0.0),
    "inner": (18, 4, 2, "normal", 0.0),
    "missing": (20, 4, 2, "normal", 0.12),
    "missing_corr": (22, 5, 3, "normal", 0.1),
    # Rows of few values and long ties: the classes without a sort, the class
    # quicksort and its equal runs.
    "large_grid": (240, 3, 2, "grid", 0.0),
    # Correlations over the coordinates present, in single precision: ties
    # among the rounded values.
    "large_missing_corr": (180, 6, 3, "normal", 0.15),
    # Every seventh item constant: its standardised row, and every
    # correlation with it, is NaN.
    "constant_rows": (160, 5, 3, "constant rows", 0.0),
    # Most coordinates missing: many pairs share none, and their distance
    # is NaN.
    "nan_heavy": (280, 3, 2, "normal", 0.6),
}


def value(rng, style):
    if style == "grid":
        return float(rng.randint(-2, 2))
    return round(rng.gauss(0.0, 1.5) * 8) / 8


def write(path, rows):
    with open(path, "w") as f:
        for row in rows:
            f.write(",".join(row) + "\n")


def fmt(v):
    return repr(v) if v != int(v) else str(int(v))


def main():
    rng = random.Random(20261220)
    for name, (n, xdim, ydim, style, rate) in CASES.items():
        for suffix, dim in (("x", xdim), ("y", ydim)):
            rows = []
            for i in range(n):
                if style == "constant rows" and i % 7 == 0:
                    row = [fmt(value(rng, "normal"))] * dim
                else:
                    row = [fmt(value(rng, style)) for _ in range(dim)]
                if rate:
                    holed = ["NA" if rng.random() < rate else v for v in row]
                    # Every item keeps a coordinate: the hosts refuse an item
                    # with none (it has no dissimilarity to anything). Pairs
                    # without a shared coordinate still give NaN.
                    if all(v == "NA" for v in holed):
                        holed[i % dim] = row[i % dim]
                    row = holed
                rows.append(row)
            write(f"{name}.{suffix}.csv", rows)


if __name__ == "__main__":
    main()
