"""The rules every host shares, from tests/cases/host_rules.csv, which the
command-line tool's and the R package's tests read too."""
import csv
import math
import sys
import warnings

import numpy as np
import pandas as pd
import pytest

import tovi
from tovi import _contract, _ext, _module, api
from conftest import CASES_DIR, assert_same_bits

with open(CASES_DIR / "host_rules.csv", newline="") as _f:
    RULES = list(csv.DictReader(_f))


def _id(row):
    return f"{row['rule']}-{row['n']}-{row['cores']}-{row['given'] or 'empty'}"


def _refused(make):
    try:
        make()
    except (ValueError, TypeError):
        return True
    return False


# A five-item reference with both coordinates present; the cell of item 2
# (0-based), coordinate 0 is the value under test.
def _reference_with(value):
    x = np.array([[0, 0.5], [1, 3], [0, 1], [2, 7], [9, 4]], dtype=np.float64)
    x[2, 0] = value
    return x


EMBEDDING = np.array([[1.0], [4], [2], [5], [3]])


def _value(text):
    """The cell as Python gets it: NA as NaN, empty as NaN, else float()."""
    return math.nan if text in ("NA", "") else float(text)


def _sizes(row):
    n, given = int(row["n"]), row["given"].split()
    kind = row["rule"]
    values = [int(v) for v in given] if kind == "k" else [float(v) for v in given]
    return lambda: api._sizes(n, values if kind == "k" else None, values if kind == "fractions" else None)


@pytest.mark.parametrize("row", RULES, ids=_id)
def test_shared_rule(row):
    rule, given, expected = row["rule"], row["given"], row["expected"]
    n = int(row["n"]) if row["n"] else 0
    if rule == "count_fraction":
        assert tovi.fraction_for_count(int(given), n) == float.fromhex(expected)
        assert api._sizes(n, int(given), None)[0] == [float.fromhex(expected)]
    elif rule == "default_k":
        fracs, labels = api._sizes(n, None, None)
        assert labels == [f"k={expected}"] and int(n * fracs[0]) == int(expected)
    elif rule in ("k", "fractions"):
        if expected == "refused":
            assert _refused(_sizes(row))
        elif expected != "ok":
            assert int(n * _sizes(row)()[0][0]) == int(expected)
        else:
            assert not _refused(_sizes(row))
    elif rule == "items":
        assert _refused(lambda: api._check_item_count(n)) == (expected == "refused")
    elif rule == "threads":
        jobs = None if given == "none" else int(given)
        if expected == "refused":
            with pytest.raises(ValueError):
                api._thread_count(jobs, int(row["cores"]), n)
        else:
            assert api._thread_count(jobs, int(row["cores"]), n) == int(expected)
    elif rule == "value":
        value = _value(given)
        if expected == "refused":
            with pytest.raises(ValueError, match=r"item 2, coordinate 0"):
                tovi.rank_error(_reference_with(value), EMBEDDING, k=2)
            return
        want = _reference_with(math.nan if expected == "missing" else float.fromhex(expected))
        assert_same_bits(tovi.rank_error(_reference_with(value), EMBEDDING, k=2),
                         tovi.rank_error(want, EMBEDDING, k=2))
    elif rule == "metric_missing":
        make = lambda: tovi.rank_error(_reference_with(math.nan), EMBEDDING, k=2, metric=given)  # noqa: E731
        if expected == "refused":
            with pytest.raises(ValueError, match="cannot take the missing values of the reference"):
                make()
        else:
            make()
    elif rule == "correlation_dims":
        dims = int(given)
        y = np.array([[(i * 7 + d * 5) % 11 for d in range(dims)] for i in range(6)], dtype=np.float64)
        x = np.array([[0.5, 1, 2, 3], [1, 4, 2, 3], [2, 0, 5, 1], [3, 3, 3, 0], [0, 1, 0, 4], [7, 1, 2, 2]])
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            tovi.rank_error(x, y, k=2, metric="correlation")
        said = [str(w.message) for w in caught if f"correlation over the {dims} coordinate" in str(w.message)]
        assert bool(said) == (expected != "none")
        assert all(w.filename == __file__ for w in caught)  # shown at the caller's line
        if expected == "undefined":
            assert "is undefined: a row of 1 coordinate" in said[0]
        if expected == "sign_only":
            assert "any two rows of 2 coordinates correlate at +1 or -1" in said[0]
    elif rule == "matrix_entry":
        _check_matrix_entry(n, given, expected)
    elif rule in ("id_name", "id_values"):
        if rule == "id_name":
            frame = pd.DataFrame({given: [0.3, 0.1, 0.2, 0.7], "y": [0.5, 0.1, 0.7, 0.2]})
        else:
            first = [_value(v) for v in given.split()]
            frame = pd.DataFrame({f"c{c}": first if c == 0 else [(i * 3 + c) % 5 + 0.5 for i in range(len(first))]
                                  for c in range(n)})
        embedding = np.arange(len(frame), dtype=float)[:, None] % 2
        for make in (lambda: tovi.rank_error(frame, embedding, k=1),
                     lambda: tovi.rank_error(embedding, frame, k=1),
                     lambda: tovi.quality(frame, embedding, k=1) if len(frame) > 2 else None):
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                make()
            said = [str(w.message) for w in caught if "like item ids" in str(w.message)]
            assert bool(said) == (expected == "warning"), said
            if said:
                assert (f"column {given!r} is named like item ids" if rule == "id_name"
                        else "first column 'c0' holds strictly increasing whole numbers") in said[0]
    elif rule == "empty_item":
        full = np.array([[1.0, 2], [3, 4], [7, 1], [5, 0]])
        empty = full.copy()
        empty[2] = np.nan
        x, y = (empty, full) if given == "reference" else (full, empty)
        with pytest.raises(ValueError, match=f"{given} item 2 has no coordinate present"):
            tovi.rank_error(x, y, k=1)
    elif rule == "labels":
        reference = pd.DataFrame([[0, 1], [3, 1], [1, 4], [5, 5]], index=list("abcd"), dtype=float)
        row_of = {"a": 0.5, "b": 3.5, "c": 1.5, "d": 4, "e": 2}
        names = given.split()
        embedding = pd.DataFrame([[row_of[v]] for v in names], index=names)
        same = tovi.rank_error(reference, pd.DataFrame([[0.5], [3.5], [1.5], [4]], index=list("abcd")), k=1)
        if expected == "same":
            assert_same_bits(tovi.rank_error(reference, embedding, k=1).to_numpy(), same.to_numpy())
        elif expected == "order":
            with pytest.raises(ValueError, match="in another order .row 0 is 'b', where the reference has 'a'"):
                tovi.rank_error(reference, embedding, k=1)
            aligned = tovi.rank_error(reference, embedding, k=1, align=True)
            assert list(aligned.index) == list("abcd")
            assert_same_bits(aligned.to_numpy(), same.to_numpy())
        else:
            name = expected.split()[1]
            for align in (False, True):
                with pytest.raises(ValueError, match=f"'{name}'"):
                    tovi.rank_error(reference, embedding, k=1, align=align)
    elif rule in ("quality_k", "max_k"):
        x = np.random.default_rng(3).normal(size=(n, 3))
        options = dict(k=[int(v) for v in given.split()]) if rule == "quality_k" else dict(max_k=int(given))
        assert _refused(lambda: tovi.quality(x, x[:, :2], **options)) == (expected == "refused")
    elif rule == "quality_items":
        assert _refused(lambda: api._check_item_count(n, _contract.FOR_QUALITY)) == (expected == "refused")
    elif rule == "shapes":
        sums, curves, per_item = _contract.quality_shapes()
        assert {"sums": sums, "curves": curves, "per_item": per_item}[given] == int(expected)
        if given == "curves":
            assert len(sys.modules["tovi.quality"].CURVES) == curves
        if given == "per_item":
            assert len(sys.modules["tovi.quality"].PER_ITEM) == per_item
    elif rule == "subset":
        x = np.random.default_rng(4).normal(size=(n, 3))
        items = [int(v) for v in given.split()]
        for make in (lambda: tovi.rank_error(x, x[:, :1], k=2, items=items),
                     lambda: tovi.quality(x, x[:, :1], k=2, items=items)):
            assert _refused(make) == (expected == "refused")
        if not items:
            with pytest.raises(ValueError, match="items is empty"):
                tovi.quality(x, x[:, :1], k=2, items=items)
    elif rule == "progress":
        x = np.random.default_rng(5).normal(size=(n, 3))
        import contextlib
        import io
        shown = io.StringIO()
        with contextlib.redirect_stderr(shown):
            if given == "score":
                tovi.rank_error(x, x[:, :1], k=2, progress=True)
            else:
                tovi.quality(x, x[:, :1], k=2, progress=True)
        assert f"{n}/{n}" in shown.getvalue() or "100%" in shown.getvalue()
    elif rule == "sample_draw":
        m, seed = (int(v) for v in given.split())
        x = np.random.default_rng(n).normal(size=(n, 2))
        q = tovi.quality(x, x[:, :1], sample=m, seed=seed, max_k=1)
        assert list(q.sample) == [int(v) for v in expected.split()]
    elif rule == "sample_size":
        purpose, m = given.split()
        if purpose == "score":  # this package's score draws no sample: the rule as the module states it
            assert (_contract.check_sample(n, int(m), _contract.FOR_SCORE) is None) == (expected == "ok")
        elif expected == "ok":
            x = np.random.default_rng(0).normal(size=(n, 2))
            assert len(tovi.quality(x, x[:, :1], sample=int(m)).sample) == int(m)
        else:
            x = np.random.default_rng(0).normal(size=(n, 2))
            with pytest.raises(ValueError, match=f"sample={m}: a sample of {m} items"):
                tovi.quality(x, x[:, :1], sample=int(m))
    elif rule == "shepard_pairs":
        from tovi.shepard import _routines

        if given == "default":
            assert _routines()[1] == int(expected)
        else:
            x = np.arange(6.0).reshape(3, 2)
            if expected == "refused":
                with pytest.raises(ValueError, match="max_pairs"):
                    tovi.shepard(x, x, max_pairs=int(given), bins=0)
            else:
                tovi.shepard(x, x, max_pairs=int(given), bins=0)
    elif rule == "pairing":
        _pairing_rule(given.split(), expected.split())
    elif rule == "matrix_labels":
        _matrix_labels_rule(given, expected)
    elif rule in ("matrix_hint", "similarity_hint"):
        square = _hint_fixture(given, n)
        embedding = np.array([[(i * 3) % 7] for i in range(n)], dtype=np.float64)
        matrix = rule == "similarity_hint"
        if given == "labelled":
            square = pd.DataFrame(square, index=list("abcde"[:n]), columns=list("abcde"[:n]))
            embedding = pd.DataFrame(embedding, index=square.index)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            tovi.rank_error(square, embedding, k=1, metric="precomputed" if matrix else "euclidean",
                            embedding_metric="euclidean")
        hint = 'metric="precomputed" expects dissimilarities' if matrix else 'metric="precomputed" reads it as one'
        assert any(hint in str(w.message) for w in caught) == (expected == "warning")
    elif rule == "class_labels":
        x = np.random.default_rng(6).normal(size=(n, 3))
        labels = [None if v == "NA" else v for v in given.split()]
        if expected == "refused":
            with pytest.raises(ValueError, match="no item has a label"):
                tovi.quality(x, x[:, :2], labels=labels)
        else:
            labelled = int(expected.split()[1])
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                q = tovi.quality(x, x[:, :2], labels=labels)
            said = [str(w.message) for w in caught if "have no label" in str(w.message)]
            assert q.labelled == labelled
            assert said == ([f"{n - labelled} of {n} items have no label: the neighbourhood hit leaves them out "
                             "(they count as no one's hit, and their own hits are NaN)"] if labelled < n else [])
    elif rule == "request":
        assert _request_verdict(n, given) == expected
    elif rule == "plotly_js":
        words = given.split()
        named = "plotly.js" if {"named", "named_missing"} & set(words) else None
        variable = ("plotly.js" if {"variable", "variable_missing"} & set(words)
                    else "" if "empty_variable" in words else None)
        source = _contract.plotly_js_source(named, variable)
        if expected == "refused":
            assert source == (_contract.PLOTLY_NAMED if named else _contract.PLOTLY_VARIABLE)
        else:
            assert source == {"named": _contract.PLOTLY_NAMED, "variable": _contract.PLOTLY_VARIABLE,
                              "searched": _contract.PLOTLY_SEARCHED}[expected]
        assert all(p.startswith("/") for p in _contract.plotly_js_system_paths())
    else:
        pytest.fail(f"a rule this host does not know: {rule}")


def _entry_matrix(n, given):
    """|i - j| but the entries given ("row column value;..."); NA is a masked entry."""
    d = np.abs(np.subtract.outer(np.arange(n), np.arange(n))).astype(np.float64)
    mask = np.zeros_like(d, dtype=bool)
    for entry in given.split(";"):
        i, j, v = entry.split()
        if v == "NA":
            mask[int(i), int(j)] = True
        else:
            d[int(i), int(j)] = float(v)
    return np.ma.MaskedArray(d, mask) if mask.any() else d


def _check_matrix_entry(n, given, expected):
    d = _entry_matrix(n, given)
    embedding = np.array([[0.0], [5], [3], [1]])[:n]
    layouts = [d, np.asfortranarray(d), pd.DataFrame(d)] if not np.ma.isMaskedArray(d) else [d]
    for matrix in layouts:
        for make in (lambda: tovi.rank_error(matrix, embedding, k=1, metric="precomputed", embedding_metric="euclidean"),
                     lambda: tovi.quality(embedding, matrix, k=1, embedding_metric="precomputed")):
            if expected == "ok":
                make()
                continue
            _, row, column = expected.split()
            with pytest.raises(ValueError, match=rf"at row {row}, column {column} \(both 0-based\)") as caught:
                make()
            if "NA" in given and (row, column) == tuple(given.split()[:2]):
                assert "a masked entry" in str(caught.value)


def _request_verdict(n, given):
    """The module's check of a request row: key=value fields separated by ';'
    over the default request (coordinates of 2 dimensions, Euclidean, k 2)."""
    field = dict(pair.split("=", 1) if "=" in pair else (pair, "") for pair in given.split(";") if pair)
    values = np.zeros((4, 1))
    layout = int(field.get("layout", 0))
    x = (values, (layout, int(field.get("dim", 2)), int(field.get("metric", _contract.metric_codes()["euclidean"]))))
    y = (values, (0, 1, _contract.metric_codes()["euclidean"]))
    listed = None
    if "items" in field:
        listed = np.array([int(v) for v in field["items"].split()], dtype=np.intc)
    q = _ext.request(n, (x, y), 0 if field.get("missing") == "1" else 1, listed, int(field.get("threads", 1)))
    purpose = _contract.FOR_QUALITY if field.get("purpose") == "quality" else _contract.FOR_SCORE
    found = _contract.check_request(q, [int(v) for v in field.get("k", "2").split()], purpose,
                                    int(field.get("nbhd", 1)), int(field.get("max_k", 0)))
    return "none" if found is None else found.name


def _hint_fixture(name, n):
    """The square fixtures of the hint rows, as every host's tests build them."""
    i, j = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
    symmetric = np.where(i == j, 0, (i - j) ** 2 + (i + j) % 3).astype(np.float64)
    return {"symmetric": symmetric, "dissimilarities": symmetric,
            "diagonal": ((i - j) ** 2 + (i + j) % 3 + 1).astype(np.float64),
            "square": ((5 * i + 3 * j) % 7 + 1).astype(np.float64),
            "labelled": ((5 * i + 3 * j) % 7 + 1).astype(np.float64),
            "similarities": 100 - symmetric, "constant": np.ones((n, n))}[name]


# Five items; a named embedding lists them shuffled, an unnamed one too.
_PAIR_X = np.array([[0, 1], [3, 1], [1, 4], [5, 5], [2, 0]], dtype=np.float64)
_PAIR_AT = {"a": 0.5, "b": 3.5, "c": 1.5, "d": 4, "e": 2, "f": 9}
_SHUFFLED = list("caebd")


def _pairing_rule(given, expected):
    x = pd.DataFrame(_PAIR_X, index=list("abcde")) if given[0] == "named" else _PAIR_X
    shuffled = np.array([[_PAIR_AT[v]] for v in _SHUFFLED])
    # A pandas shuffle keeps the default index's numbers: labels too.
    y = pd.DataFrame(shuffled, index=_SHUFFLED) if given[1] == "named" else shuffled
    align = given[2] == "align"
    call = lambda: tovi.rank_error(x, y, k=1, align=align)  # noqa: E731
    if expected[0] == "refused":
        which = "neither the reference nor the embedding" if expected[1] == "both" else f"the {expected[1]} has no"
        with pytest.raises(ValueError, match=f"align=True matches rows by label, but {which}"):
            call()
        return
    if expected[0] == "by_name":
        if not align:
            with pytest.raises(ValueError, match="in another order"):
                call()
            return
        truth = tovi.rank_error(x, pd.DataFrame([[_PAIR_AT[v]] for v in "abcde"], index=list("abcde")), k=1)
        assert_same_bits(np.asarray(call()), np.asarray(truth))
        return
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = call()
    said = [str(w.message) for w in caught if "paired by position" in str(w.message)]
    assert bool(said) == (expected[0] == "warned")
    if said:
        assert f"the {expected[1]} has none" in said[0]
    assert_same_bits(np.asarray(got), tovi.rank_error(_PAIR_X, shuffled, k=1))


def _matrix_labels_rule(given, expected):
    """A labelled matrix of the distances |p_i - p_j| among items a .. e,
    its rows and columns in the orders given ("-": unlabelled)."""
    rows, columns = (part.split() for part in given.split("/"))
    down = columns if rows == ["-"] else rows
    across = rows if columns == ["-"] else columns
    values = np.array([[abs(_PAIR_AT[i] - _PAIR_AT[j]) for j in across] for i in down])
    frame = pd.DataFrame(values, index=None if rows == ["-"] else rows,
                         columns=None if columns == ["-"] else columns)
    x = pd.DataFrame(_PAIR_X, index=list("abcde"))
    call = lambda: tovi.rank_error(x, frame, k=1, embedding_metric="precomputed", align=True)  # noqa: E731
    if expected == "same":
        truth = np.array([[abs(_PAIR_AT[i] - _PAIR_AT[j]) for j in "abcde"] for i in "abcde"])
        assert_same_bits(call().to_numpy(), tovi.rank_error(_PAIR_X, truth, k=1, embedding_metric="precomputed"))
    else:
        with pytest.raises(ValueError, match=f"'{expected.split()[1]}'"):
            call()
