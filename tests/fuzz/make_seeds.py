#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets, one file per named call:
qtovi_fuzz's into corpus/, ext_fuzz's into ext_corpus/.

Each seed is a readable call encoded in its target's input layout (see
qtovi_fuzz.cpp and ext_fuzz.cpp), so that the fuzzers start from every
measure, layout and metric, the sort's insertion and partition paths, the
missing code, the special values, item lists and their faults, and threads.
Run it from anywhere: /usr/bin/python3 tests/fuzz/make_seeds.py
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
    s["odd_values_complete"] = encode(10, 2, 1, ["nan", "1.5"], 1, 3, 1,
                                    ["nan", "inf", "-inf", "-0", "denormal", "max", "1e300", "missing", 1, 2,
                                     "1e154", 0, "-0", "nan", 3, 4, "missing", "below_missing", 1, 1],
                                    [0, 1, 2, 3, 4, 0, 1, 2, 3, 4])
    s["odd_values_missing"] = encode(10, 2, 2, [0.3], 2, 1, 0,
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


# ext_fuzz: the request's codes as its selector bytes.
COORDINATES, SQUARE, CONDENSED, SQUARE_BY_ROWS = 0, 1, 2, 3
LAYOUT = {COORDINATES: 0, SQUARE: 2, SQUARE_BY_ROWS: 3, CONDENSED: 4, 4: 0xF9, -1: 0xF8}
# The target's table of metrics, in its order (index = selector byte); the
# codes no metric has are the top selectors.
METRICS = ["sqeuclidean", "correlation", "inner", "euclidean", "cosine", "manhattan", "chebyshev"]
UNKNOWN_METRIC = {0: 0xF0, -1: 0xF1, "past_last": 0xF2, 1000: 0xF3}
EXT_NBHD = {1: 0, 2: 1, 3: 2, 0: 6, 4: 7}
EXT_COMPLETE = {0: 0, 1: 1, 2: 4, -1: 5}
ALL, SHUFFLED, RAW, EMPTY = 0, 1, 3, 4
# The class codes: 0 .. 2 themselves, None the missing label, "below" a
# code below it (refused).
LABEL = {0: 0, 1: 1, 2: 2, None: 3, "below": 0xFC}
# The Shepard diagram's max_pairs and bins, in the target's tables.
MAX_PAIRS = {0: 0, 1: 1, 2: 2, 3: 3, 7: 4, 40: 5, 500: 6, "most": 7, "past": 0xF0, -1: 0xF1}
NBINS = {0: 0, 1: 1, 2: 2, 3: 3, 4: 4, 5: 5, 1025: 0xF0, -1: 0xF1}
# The split calls' routes, in the target's order.
ROUTES = ["default", "baseline_classes", "quicksort", "selection", "blocks_baseline", "blocks_avx2_classes", "blocks",
          "whole_rows"]


class Side:
    def __init__(self, layout, values, dim=0, metric="sqeuclidean"):
        self.layout, self.values, self.dim, self.metric = layout, values, dim, metric

    def head(self):
        metric = METRICS.index(self.metric) if self.metric in METRICS else UNKNOWN_METRIC[self.metric]
        return bytes([LAYOUT[self.layout], 0xFF if self.dim < 0 else self.dim, metric])


def size_byte(k, n):
    """A quality size: 1 .. n - 2 directly, 0 and n - 1 by the top selectors."""
    if k == 0:
        return 0xF1
    if k == n - 1:
        return 0xF0
    return k - 1


def shuffle_bytes(n, items):
    """The bytes whose shuffle of 0 .. n-1 starts with items (distinct)."""
    order = list(range(n))
    out = []
    for i, v in enumerate(items):
        p = order.index(v)
        out.append(p - i)
        order[i], order[p] = order[p], order[i]
    return bytes(out)


def encode_ext(nitem, x, y, frac=(0.25,), nbhd=3, complete=1, threads=1, split_threads=2, items=None,
               mode=None, split=0, max_k=1, k=(), routes="default", labels=None, max_pairs=None, seed=0,
               nbins=0):
    if mode is None:
        mode = ALL if items is None else SHUFFLED
    tbyte = (0xF if threads == 0 else threads - 1) | ((split_threads - 1) << 4)
    size = nitem + 2 if nitem <= 41 else 0xF0 + nitem - 64
    head = bytes([size, EXT_COMPLETE[complete], EXT_NBHD[nbhd], len(frac) + 1, tbyte, mode, split, ROUTES.index(routes)])
    head += x.head() + y.head()
    head += bytes([size_byte(max_k, nitem), 0xFF if k is None else len(k)])
    body = b"".join(bytes([size_byte(v, nitem)]) for v in (k or ()))
    body += b"".join(fraction(f) for f in frac)
    if mode == SHUFFLED:
        body += bytes([len(items)]) + shuffle_bytes(nitem, items)
    elif mode == RAW:
        body += bytes([len(items)]) + bytes(v + 1 for v in items)
    body += b"".join(value(v) for v in x.values) + b"".join(value(v) for v in y.values)
    # The labels and the Shepard diagram's arguments only when named: the
    # bytes the input leaves out read as class 0 and no sample or bins.
    if labels is not None or max_pairs is not None or nbins:
        body += bytes(LABEL[c] for c in (labels if labels is not None else [0] * nitem))
        body += bytes([MAX_PAIRS[max_pairs or 0], seed, NBINS[nbins]])
    return head + body


def coords(n, dim, step, metric="sqeuclidean", gaps=()):
    v = wave(n, dim, step)
    for g in gaps:
        v[g] = "missing"
    return Side(COORDINATES, v, dim, metric)


def spread(n, dim, step, metric="sqeuclidean"):
    """Coordinates in eighths, few of them tied, so that windows rarely end in a tie."""
    return Side(COORDINATES, [((i * step) % 64) / 8 - 4 for i in range(n * dim)], dim, metric)


def square(n, step, layout=SQUARE):
    return Side(layout, [0 if i == j else ((i * 3 + j * step) % 7) - 2 for j in range(n) for i in range(n)])


def condensed(n, step):
    return Side(CONDENSED, [((i * step) % 9) - 4 for i in range(n * (n - 1) // 2)])


def ext_seeds():
    s = {}
    # Every metric, with and without missing values, against each other's
    # layouts; the quality at a few sizes past max_k too.
    for i, metric in enumerate(METRICS):
        for complete in (0, 1):
            n = 12
            gaps = (3, n + 5, 2 * n) if complete == 0 else ()
            x = coords(n, 3, 5, metric, gaps)
            y = coords(n, 2, 7, METRICS[(i + 1) % len(METRICS)], gaps[:1])
            s[f"{metric}_complete{complete}"] = encode_ext(n, x, y, frac=(0.1, 0.5), complete=complete, threads=2,
                                                           max_k=5, k=(1, 7, 10),
                                                           routes=ROUTES[(2 * i + complete) % len(ROUTES)])
    # The matrices, each against coordinates and against another layout.
    n = 9
    s["square"] = encode_ext(n, square(n, 2), coords(n, 2, 3), max_k=7, k=(2,), routes="blocks")
    s["square_by_rows"] = encode_ext(n, square(n, 4, SQUARE_BY_ROWS), square(n, 2), nbhd=1, max_k=3, k=(3, 1),
                                     routes="selection")
    s["condensed"] = encode_ext(n, condensed(n, 5), square(n, 3, SQUARE_BY_ROWS), nbhd=2, max_k=7, k=(7,),
                                routes="blocks_baseline")
    s["condensed_odd_values"] = encode_ext(
        6, Side(CONDENSED, ["nan", 1, "inf", "-0", 0, 1, "missing", "nan", 2, 2, "-inf", 0, 1, "denormal", 1]),
        coords(6, 1, 2, "cosine"), frac=("nan", 0.5, "1.5"), max_k=4, k=(1, 4))
    s["coordinates_odd_values"] = encode_ext(
        8, Side(COORDINATES, ["nan", "inf", "-inf", "-0", "denormal", "max", "1e300", "missing",
                              1, 2, "1e154", 0, "-0", "nan", 3, "missing"], 2, "cosine"),
        Side(COORDINATES, ["missing", 1, 2, "1e20", 0, 0, "below_missing", "above_missing"], 1, "manhattan"),
        complete=0, max_k=6, k=(6,))
    s["no_coordinates"] = encode_ext(5, Side(COORDINATES, [], 0, "correlation"), Side(COORDINATES, [], 0, "cosine"),
                                     complete=0, max_k=3, k=(3,))
    # Item lists: a shuffled part, the rest left to the complement; the
    # faults (a repeat, -1, n); an empty list.
    n = 20
    x, y = coords(n, 3, 4, "euclidean"), coords(n, 2, 5, "correlation")
    s["listed_shuffled"] = encode_ext(n, x, y, items=[17, 3, 9, 0, 12, 5, 19], split=3, threads=3, split_threads=4,
                                      max_k=18, k=(1, 18))
    s["listed_repeat"] = encode_ext(n, x, y, items=[4, 7, 4], mode=RAW, max_k=3)
    s["listed_below"] = encode_ext(n, x, y, items=[0, -1], mode=RAW, max_k=3)
    s["listed_past"] = encode_ext(n, x, y, items=[n, 1], mode=RAW, max_k=3)
    s["listed_empty"] = encode_ext(n, x, y, items=[], mode=EMPTY, max_k=3, k=(2,))
    # Several passes of eight rows on four threads, cut in the middle.
    n = 41
    s["largest_threads"] = encode_ext(n, coords(n, 4, 7, "manhattan", (5, 50)), square(n, 3), frac=(0.1, 0.3, 0.9),
                                      complete=0, threads=4, split_threads=3, split=20, max_k=39, k=(1, 20, 39),
                                      routes="blocks_baseline")
    s["largest_condensed"] = encode_ext(n, condensed(n, 7), coords(n, 2, 3, "inner"), threads=4, max_k=39, k=(39,),
                                        routes="quicksort")
    # Windows small enough for the selection route: the score's of one
    # place at either end, the quality's of two places, with duplicate
    # items (an item's twin may rank before the item itself) and listed.
    n = 40
    s["selection_score_near"] = encode_ext(n, spread(n, 2, 3), spread(n, 1, 5, "manhattan"), frac=(0.025,), nbhd=1,
                                           threads=2, max_k=1, routes="blocks")
    s["selection_score_far"] = encode_ext(n, spread(n, 3, 7, "cosine"), spread(n, 2, 11, "correlation"),
                                          frac=(0.025, 0.01), nbhd=2, complete=0, max_k=1, routes="whole_rows")
    # The selection by blocks, which coordinates take on both sides; blocks
    # of one or two lane blocks put many block edges in these rows.
    n = 27
    s["blocks"] = encode_ext(n, spread(n, 3, 5), spread(n, 2, 3, "correlation"), frac=(0.1, 0.3), nbhd=3,
                             threads=2, max_k=4, k=(2,), routes="blocks")
    s["blocks_missing"] = encode_ext(n, coords(n, 2, 7, "euclidean", gaps=(3, 30, 31)), spread(n, 2, 9, "inner"),
                                     frac=(0.2,), nbhd=1, complete=0, items=[26, 1, 13, 8, 20, 0, 5, 17, 9, 11],
                                     split=4, max_k=2, routes="blocks_baseline")
    s["blocks_classes"] = encode_ext(n, coords(n, 1, 2), spread(n, 1, 7), frac=(0.15, 0.4), nbhd=2, split=13,
                                     max_k=3, routes="blocks_avx2_classes")
    n = 66
    s["selection_quality"] = encode_ext(n, spread(n, 1, 3, "manhattan"), spread(n, 2, 5, "cosine"), frac=(0.02,),
                                        nbhd=1, max_k=1, k=(1,), threads=3, routes="blocks_avx2_classes")
    s["selection_quality_twins"] = encode_ext(n, coords(n, 2, 4), spread(n, 1, 3), items=[65, 0, 33, 12, 64],
                                              split=2, max_k=1, k=(1, 30))
    # Class labels, some missing, with every size up to n - 2 (the whole
    # curves and scalars), listed or not; a code below the missing label.
    n = 20
    x, y = coords(n, 3, 4, "euclidean"), coords(n, 2, 5, "correlation")
    classes = [i % 3 if i % 7 else None for i in range(n)]
    s["labels_missing"] = encode_ext(n, x, y, max_k=18, k=(1, 5, 18), threads=2, labels=classes)
    s["labels_listed"] = encode_ext(n, x, y, items=[6, 14, 2, 19, 0], split=2, max_k=9, k=(3,), labels=classes,
                                    routes="blocks")
    s["labels_below"] = encode_ext(n, x, y, max_k=3, k=(2,), labels=classes[:-1] + ["below"])
    s["labels_none"] = encode_ext(n, x, y, max_k=4, k=(4,), labels=[None] * n)
    # Ties at the edge of every window: the tie flags and the relative rank
    # errors' equal places.
    n = 12
    s["ties_whole_curves"] = encode_ext(n, coords(n, 1, 3), coords(n, 1, 6, "chebyshev"), max_k=10, k=(1, 4, 10),
                                        labels=[i % 2 for i in range(n)])
    # The Shepard diagram: all pairs, a sample of a few, values left out,
    # the faults of its own (a list, the inner product with missing values,
    # max_pairs and bins just outside their ranges).
    s["shepard_all_pairs"] = encode_ext(n, coords(n, 3, 5, "euclidean"), coords(n, 2, 7, "correlation"),
                                        max_k=3, max_pairs="most", seed=1, nbins=4, threads=2, split_threads=3)
    s["shepard_sample_missing"] = encode_ext(n, coords(n, 2, 5, "manhattan", (3, 14)), spread(n, 2, 3, "cosine"),
                                             complete=0, max_k=3, max_pairs=40, seed=9, nbins=5, threads=3)
    s["shepard_left_out"] = encode_ext(
        6, Side(CONDENSED, ["nan", 1, "inf", "-0", 0, 1, "1e300", "nan", 2, 2, "-inf", 0, 1, "denormal", 1]),
        square(6, 3), max_k=2, max_pairs=2, seed=200, nbins=3)
    s["shepard_two_items"] = encode_ext(2, coords(2, 1, 3), coords(2, 1, 5), max_pairs=1, nbins=2)
    s["shepard_listed"] = encode_ext(n, coords(n, 2, 3), coords(n, 1, 5), items=[1, 2], max_k=3, max_pairs=3)
    s["shepard_inner_missing"] = encode_ext(n, coords(n, 2, 3, "inner", (4,)), coords(n, 1, 5), complete=0,
                                            max_k=3, max_pairs=7, nbins=1)
    s["shepard_pairs_past"] = encode_ext(n, coords(n, 2, 3), coords(n, 1, 5), max_k=3, max_pairs="past")
    s["shepard_pairs_negative"] = encode_ext(n, coords(n, 2, 3), coords(n, 1, 5), max_k=3, max_pairs=-1)
    s["shepard_bins_past"] = encode_ext(n, coords(n, 2, 3), coords(n, 1, 5), max_k=3, nbins=1025)
    s["shepard_bins_negative"] = encode_ext(n, coords(n, 2, 3), coords(n, 1, 5), max_k=3, nbins=-1)
    # Sizes the entries refuse, one fault each.
    n = 10
    x, y = coords(n, 2, 3), coords(n, 1, 5)
    s["one_item"] = encode_ext(1, coords(1, 2, 3), square(1, 1), max_k=1)
    s["two_items"] = encode_ext(2, coords(2, 2, 3), condensed(2, 1), max_k=1)
    s["three_items"] = encode_ext(3, coords(3, 2, 3), condensed(3, 1), max_k=1, k=(1,))
    s["unknown_layouts"] = encode_ext(n, Side(4, []), Side(-1, []), max_k=3)
    for code in UNKNOWN_METRIC:
        s[f"unknown_metric_{code}"] = encode_ext(n, x, coords(n, 1, 5, code), max_k=3)
    s["negative_dim"] = encode_ext(n, Side(COORDINATES, [], -1), y, max_k=3)
    s["nbhd_zero"] = encode_ext(n, x, y, nbhd=0, max_k=3)
    s["nbhd_four"] = encode_ext(n, x, y, nbhd=4, max_k=3)
    s["no_fractions"] = encode_ext(n, x, y, frac=(), max_k=3)
    s["no_threads"] = encode_ext(n, x, y, threads=0, max_k=3)
    s["max_k_past"] = encode_ext(n, x, y, max_k=n - 1)
    s["max_k_zero"] = encode_ext(n, x, y, max_k=0)
    s["size_zero"] = encode_ext(n, x, y, max_k=3, k=(2, 0))
    s["size_past"] = encode_ext(n, x, y, max_k=3, k=(n - 1,))
    s["sizes_negative"] = encode_ext(n, x, y, max_k=3, k=None)
    return s


def write(directory, corpus):
    out = os.path.join(HERE, directory)
    os.makedirs(out, exist_ok=True)
    for name, data in corpus.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


def main():
    write("corpus", seeds())
    write("ext_corpus", ext_seeds())


if __name__ == "__main__":
    main()
