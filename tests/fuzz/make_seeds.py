#!/usr/bin/env python3
"""Writes the seed corpus of qtovi_fuzz into corpus/, one file per named call.

Each seed is a readable call encoded in the fuzz target's input layout
(see qtovi_fuzz.cpp), so the fuzzer starts from every measure, the sort's
insertion and partition paths, the missing code, and the special values.
Run it from anywhere: python3 tests/fuzz/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

METRIC = {1: 0, 2: 1, 0: 4, 3: 5, -1: 6, 7: 7}
NBHD = {1: 0, 2: 1, 3: 2, 0: 6, 4: 7, -1: 8}
COMPLETE = {0: 0, 1: 1, 2: 4, -1: 5}
# Selector bytes of the special values, in the target's table order.
SPECIAL = {"nan": 0xC0, "inf": 0xC1, "-inf": 0xC2, "0": 0xC3, "-0": 0xC4, "missing": 0xC5,
           "below_missing": 0xC8, "above_missing": 0xC9, "1e300": 0xCA, "1e154": 0xCC,
           "denormal": 0xCF, "max": 0xD2, "1e20": 0xD4}
FRAC_SPECIAL = {"nan": 0xE4, "inf": 0xE7, "1.5": 0xE2, "-0.25": 0xE3, "0.29": 0xE9, "0.3": 0xEA,
                "1e300": 0xE5}


def value(v):
    """A selector (and raw bytes) for v: small integers and eighths directly."""
    if isinstance(v, str):
        return bytes([SPECIAL[v]])
    v = float(v)
    if float(v).is_integer() and -4 <= v <= 4:
        return bytes([int(v) + 4])
    if (v * 8).is_integer() and -4 <= v < 4:
        return bytes([0x80 + int((v + 4) * 8)])
    return bytes([0xF0]) + struct.pack("<d", v)


def fraction(f):
    if isinstance(f, str):
        return bytes([FRAC_SPECIAL[f]])
    f = float(f)
    if (f * 200).is_integer() and 0 <= f * 200 < 0xE0:
        return bytes([int(f * 200)])
    return bytes([0xF0]) + struct.pack("<d", f)


def encode(nitem, xdim, ydim, frac, metric, nbhd, complete, x, y, score=None):
    nfrac = len(frac)
    head = bytes([nitem + 2, xdim + 1, ydim + 1, nfrac + 1, METRIC[metric], NBHD[nbhd], COMPLETE[complete],
                  1 if score is not None else 0])
    body = b"".join(fraction(f) for f in frac)
    body += b"".join(value(v) for v in x) + b"".join(value(v) for v in y)
    if score is not None:
        body += b"".join(value(v) for v in score)
    return head + body


def wave(n, dim, step):
    return [((i * step) % 9) - 4 for i in range(n * dim)]


def seeds():
    s = {}
    for metric in (1, 2, 3):
        for complete in (0, 1):
            n = 12
            x = wave(n, 3, 5)
            y = wave(n, 2, 7)
            if complete == 0:
                x[4] = "missing"
                y[n + 1] = "missing"
            s[f"metric{metric}_complete{complete}"] = encode(n, 3, 2, [0.1, 0.5], metric, 3, complete, x, y)
    s["insertion_only_ties"] = encode(7, 1, 1, [0.3], 1, 1, 1, [0, 5, 5, 1, 5, 5, 0], [1] * 7)
    s["eight_equal"] = encode(8, 1, 1, [0.25, 1.0], 1, 2, 1, [0] * 8, [0] + [5] * 7)
    s["reverse_sorted"] = encode(40, 1, 1, [0.3, 0.29], 1, 3, 1, list(range(40, 0, -1)), [i % 5 for i in range(40)])
    s["specials_complete"] = encode(10, 2, 1, ["nan", "1.5"], 1, 3, 1,
                                    ["nan", "inf", "-inf", "-0", "denormal", "max", "1e300", "missing", 1, 2,
                                     "1e154", 0, "-0", "nan", 3, 4, "missing", "below_missing", 1, 1],
                                    [0, 1, 2, 3, 4, 0, 1, 2, 3, 4])
    s["specials_missing"] = encode(10, 2, 2, [0.3], 2, 1, 0,
                                   ["missing", "below_missing", "above_missing", 1, 2, "missing", 3, "nan", 0, 1,
                                    2, "missing", 1, 1, 1, "inf", 0, "1e20", 2, 3],
                                   [1, 2, "missing", 4, 5, 6, 7, 8, 9, 0, 1, 1, 1, 1, "missing", 2, 2, 2, 3, 3])
    s["standardise_constant_rows"] = encode(9, 1, 3, [0.5], 2, 3, 1, [1] * 9, [1, 1, 1] * 9)
    s["dirty_score"] = encode(5, 2, 2, [0.4, "-0.25"], 1, 1, 1, wave(5, 2, 3), wave(5, 2, 4),
                              score=[1.5, -2, "max", 0, "-0", 1, 2, 3, "nan", "inf"])
    s["odd_switches"] = encode(9, 2, 1, [0.5, "inf", "1e300"], -1, 4, 2, wave(9, 2, 2), wave(9, 1, 5))
    s["empty_dims"] = encode(9, 0, -1, [0.5], 1, 3, 1, [], [])
    s["one_item"] = encode(1, 3, 2, [1.0], 2, 3, 1, [1, 2, 3], [1, 2])
    s["no_items"] = encode(-2, 3, 2, [0.5], 1, 1, 1, [], [])
    s["no_fractions"] = encode(10, 2, 2, [], 1, 1, 0, wave(10, 2, 3), wave(10, 2, 5))
    s["largest"] = encode(41, 6, 3, [0.1, 0.3, 0.5, 0.9], 1, 3, 0, wave(41, 6, 7), wave(41, 3, 2))
    return s


def main():
    out = os.path.join(HERE, "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
