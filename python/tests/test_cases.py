"""The cross-host case set: every host must give these exact bits."""
import numpy as np
import pandas as pd
import pytest

import tovi
from conftest import CASES_DIR, METRIC_NAMES as METRIC, NBHD_NAMES as NBHD, assert_same_bits
from conftest import case_manifest as _manifest, read_case_matrix as _read


@pytest.mark.parametrize("case", _manifest(), ids=lambda c: c["name"])
@pytest.mark.parametrize("as_frame", [False, True], ids=["array", "DataFrame"])
def test_case_gives_expected_bits(case, as_frame):
    name = case["name"]
    if as_frame:
        x = pd.read_csv(CASES_DIR / f"{name}.x.csv", header=None)
        y = pd.read_csv(CASES_DIR / f"{name}.y.csv", header=None)
    else:
        x, y = _read(CASES_DIR / f"{name}.x.csv"), _read(CASES_DIR / f"{name}.y.csv")
    fracs = [float(v) for v in case["fractions"].split()]
    got = tovi.rank_error(x, y, fractions=fracs, metric=METRIC[int(case["metric"])],
                          neighbours=NBHD[int(case["nbhd"])])
    expected = np.fromfile(CASES_DIR / f"{name}.expected.bin", dtype="<f8")
    assert_same_bits(got, expected.reshape((len(x), len(fracs)), order="F"),
                     f"; case {name}: not the committed results; if the change is intended, run `make cases`")
    if as_frame:
        assert list(got.columns) == [f"f={f!r}" for f in fracs]


def test_case_set_covers_every_switch():
    # The set is only a guard if it exercises what differs between hosts.
    cases = _manifest()
    assert {int(c["metric"]) for c in cases} == set(METRIC)
    assert {int(c["nbhd"]) for c in cases} == set(NBHD)
    assert any(np.isnan(_read(CASES_DIR / f"{c['name']}.x.csv")).any() for c in cases)
