"""Writes random_quality.csv: what a random embedding scores on average, as
exact fractions, for the hosts' reference lines. Each item's K nearest in the
embedding are then K of the other n - 1 items drawn at random, each with its
place r in the reference uniform on 1 .. n - 1, so that

    E[o] = K^2 / (n - 1)                 (kept neighbours of one item)
    E[t] = K (n - 1 - K)(n - K) / (2 (n - 1))   (false neighbours, by how far)

and E[c] = E[t] by symmetry; T = 1 - 2 n E[t] / G(K), with G(K) as the
measures use it. python/tests/test_quality_plot.py checks these values by
simulation too.

    /usr/bin/python3 tests/cases/make_random_quality.py
"""
import csv
from fractions import Fraction
from pathlib import Path


def expected(n, k):
    g = n * k * (2 * n - 3 * k - 1) if 2 * k < n else n * (n - k) * (n - k - 1)
    t = 1 - Fraction(2 * n * k * (n - 1 - k) * (n - k), 2 * (n - 1)) / g
    q = Fraction(k, n - 1)
    return t, q, ((n - 1) * q - k) / (n - 1 - k)


def main():
    rows = [(n, k) for n in (3, 4, 5, 20, 21) for k in range(1, n - 1)]
    rows += [(1000, k) for k in (1, 10, 249, 250, 499, 500, 501, 998)]
    with open(Path(__file__).with_name("random_quality.csv"), "w", newline="") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(["n", "K", "trustworthiness", "continuity", "q_nx", "r_nx"])
        for n, k in rows:
            t, q, r = expected(n, k)
            out.writerow([n, k] + [repr(float(v)) for v in (t, t, q, r)])


if __name__ == "__main__":
    main()
