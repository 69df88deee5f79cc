"""tovi.dask.rank_error on a local cluster of two worker processes, on the
loopback interface only: the bits of one qtovi call."""
import faulthandler

import numpy as np
import pandas as pd
import pytest

distributed = pytest.importorskip(
    "distributed", reason="Dask's distributed is not installed (Debian: python3-distributed): "
                          "tovi.dask not tested")

import tovi  # noqa: E402
import tovi.dask  # noqa: E402
from tovi import _module  # noqa: E402
from conftest import assert_same_bits, case_manifest, direct_qtovi, load_case, tie_heavy  # noqa: E402

# A cluster that cannot start or a task that never ends must not hang the
# suite: past this, the run is ended with every thread's traceback.
LIMIT_S = 120


@pytest.fixture(scope="module")
def client():
    faulthandler.dump_traceback_later(LIMIT_S, exit=True)
    # The workers are started as new processes: they inherit this process's
    # environment (TOVI_MODULE), hence find the same tovi_ext.so, and its
    # sys.path, hence this checkout's package.
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", dashboard_address=None)
    c = distributed.Client(cluster, timeout="30s")
    try:
        c.wait_for_workers(2, timeout=60)
        yield c
    finally:
        c.close()
        cluster.close()
        faulthandler.cancel_dump_traceback_later()


def _tie_case(missing):
    x, y = tie_heavy(31, n=45, missing=missing)
    fracs = [0.1, 0.5]
    code = 0 if missing else 1
    expected = direct_qtovi(np.nan_to_num(x, nan=-1e20), np.nan_to_num(y, nan=-1e20), fracs, 1, 3, code)
    return x, y, dict(fractions=fracs, neighbours="both"), expected


CASES = {f"case {c['name']}": (lambda c=c: load_case(c)) for c in case_manifest()}
CASES["ties"] = lambda: _tie_case(False)
CASES["ties missing"] = lambda: _tie_case(True)


@pytest.mark.parametrize("n_tasks", [None, 3, "one per item"], ids=str)
@pytest.mark.parametrize("case", CASES)
def test_cluster_gives_the_bits_of_one_call(client, case, n_tasks):
    x, y, options, expected = CASES[case]()
    tasks = len(x) if n_tasks == "one per item" else n_tasks
    assert_same_bits(tovi.dask.rank_error(x, y, client=client, n_tasks=tasks, **options), expected)


def test_the_current_client_is_the_default(client, rng):
    x = rng.normal(size=(30, 4))
    assert_same_bits(tovi.dask.rank_error(x, x[:, :2], k=[3, 12], n_tasks=7),
                     tovi.rank_error(x, x[:, :2], k=[3, 12]))


def test_dataframe_result_and_more_tasks_than_items(client, rng):
    x = rng.normal(size=(9, 3))
    frame = pd.DataFrame(x, index=list("abcdefghi"))
    got = tovi.dask.rank_error(frame, frame.iloc[:, :1], k=[2, 5], client=client, n_tasks=50)
    expected = tovi.rank_error(frame, frame.iloc[:, :1], k=[2, 5])
    assert list(got.index) == list("abcdefghi") and list(got.columns) == ["k=2", "k=5"]
    assert_same_bits(got.to_numpy(), expected.to_numpy())


class Recorder:
    """The client, with a record of what is scattered and submitted."""

    def __init__(self, real):
        self.real, self.scattered, self.submitted = real, [], []

    def scatter(self, data, **kw):
        self.scattered.append((data, kw))
        return self.real.scatter(data, **kw)

    def submit(self, fn, *args, **kw):
        self.submitted.append(args)
        return self.real.submit(fn, *args, **kw)

    def __getattr__(self, name):
        return getattr(self.real, name)


def test_matrices_go_to_the_workers_once(client, rng):
    x = rng.normal(size=(40, 5))
    recorder = Recorder(client)
    tovi.dask.rank_error(x, x[:, :2], k=4, client=recorder, n_tasks=4)
    [(data, kw)] = recorder.scattered
    assert [m.shape for m in data] == [(40, 5), (40, 2)] and kw.get("broadcast")
    assert len(recorder.submitted) == 4
    for args in recorder.submitted:  # the tasks refer to the scattered data, never carry it
        assert not any(isinstance(a, np.ndarray) and a.shape[0] == 40 for a in args)
        assert all(isinstance(a, distributed.Future) for a in args[:2])


def test_workers_use_a_given_ext_module(client, rng, tmp_path):
    x = rng.normal(size=(20, 3))
    path = _module.ext_module()[0]
    assert_same_bits(tovi.dask.rank_error(x, x[:, :1], k=3, client=client, ext_module=path),
                     tovi.rank_error(x, x[:, :1], k=3))
    with pytest.raises(ImportError, match=r"nowhere.so \(given path\): not found"):
        tovi.dask.rank_error(x, x[:, :1], k=3, client=client, ext_module=tmp_path / "nowhere.so")


@pytest.mark.parametrize("n_tasks,error,message", [
    (0, ValueError, "n_tasks=0 is out of range"),
    (2.0, TypeError, "n_tasks must be a whole number"),
    (True, TypeError, "n_tasks must be a whole number"),
])
def test_bad_task_counts_are_rejected(client, n_tasks, error, message):
    x = np.arange(24.0).reshape(12, 2)
    with pytest.raises(error, match=message):
        tovi.dask.rank_error(x, x, k=2, client=client, n_tasks=n_tasks)


def test_input_is_checked_before_anything_is_sent(rng):
    # No client exists in this process for this call to find: it must fail
    # on the input first.
    x = rng.normal(size=(12, 2))
    with pytest.raises(ValueError, match="k=20 is out of range"):
        tovi.dask.rank_error(x, x, k=20, client=object())



@pytest.mark.parametrize("wrong", [5, b"tcp://127.0.0.1:8786", ["tcp://127.0.0.1:8786"]], ids=repr)
def test_a_client_of_a_wrong_type_is_a_type_error_naming_what_is_taken(rng, wrong):
    x = rng.normal(size=(12, 2))
    for call in (tovi.dask.rank_error, tovi.dask.quality):
        with pytest.raises(TypeError, match=r"client must be a distributed.Client, a scheduler's address"):
            call(x, x, k=2, client=wrong)


def test_a_scheduler_address_is_a_client_for_the_call(client, rng):
    x = rng.normal(size=(30, 4))
    want = tovi.rank_error(x, x[:, :2], k=[3, 7])
    got = tovi.dask.rank_error(x, x[:, :2], k=[3, 7], client=client.scheduler.address, n_tasks=3)
    assert_same_bits(got, want)


def test_a_lost_scheduler_is_an_error_that_says_so(rng):
    import dask
    x = rng.normal(size=(20, 3))
    # Short waits: what is tested is what the error says, not how long it waits.
    with dask.config.set({"distributed.comm.timeouts.connect": "3s"}):
        cluster = distributed.LocalCluster(n_workers=0, processes=True,
                                           host="127.0.0.1", dashboard_address=None)
        address = cluster.scheduler_address
        lost = distributed.Client(cluster, set_as_default=False)
        cluster.close()
        try:
            with pytest.raises(ConnectionError, match="Dask cluster was lost|not connected to a scheduler"):
                tovi.dask.rank_error(x, x[:, :2], k=2, client=lost)
        finally:
            lost.close()
        with pytest.raises(ConnectionError, match=f"cannot reach the Dask scheduler at {address}"):
            tovi.dask.rank_error(x, x[:, :2], k=2, client=address)


def test_listed_items_get_the_rows_of_the_full_result(client, rng):
    x = np.round(rng.normal(size=(60, 4)))  # ties
    frame = pd.DataFrame(x, index=[f"r{j}" for j in range(60)])
    full = tovi.rank_error(frame, frame.iloc[:, :2], k=[3, 9], neighbours="both")
    chosen = ["r59", "r3", "r17", "r0", "r44"]
    got = tovi.dask.rank_error(frame, frame.iloc[:, :2], k=[3, 9], neighbours="both", items=chosen,
                               client=client, n_tasks=3)
    assert list(got.index) == chosen
    assert_same_bits(got.to_numpy(), full.loc[chosen].to_numpy())
    with pytest.raises(ValueError, match="listed more than once"):
        tovi.dask.rank_error(frame, frame.iloc[:, :2], k=3, items=["r1", "r1"], client=client)


def test_by_default_more_tasks_than_worker_threads(client, rng):
    x = rng.normal(size=(100, 3))
    recorder = Recorder(client)
    tovi.dask.rank_error(x, x[:, :2], k=4, client=recorder)
    assert len(recorder.submitted) > sum(client.nthreads().values())


@pytest.mark.parametrize("n_tasks", [1, 3, 7])
def test_quality_over_tasks_is_one_call_to_the_bit(client, n_tasks):
    # Ties in both representations, items in ranges of unequal length.
    x, y = tie_heavy(17, n=50, missing=False)
    with pytest.warns(tovi.TiedNeighboursWarning):
        whole = tovi.quality(x, y, k=[2, 24, 25])
    with pytest.warns(tovi.TiedNeighboursWarning):
        split = tovi.dask.quality(x, y, k=[2, 24, 25], client=client, n_tasks=n_tasks)
    np.testing.assert_array_equal(split.sums, whole.sums)
    pd.testing.assert_frame_equal(split.curves, whole.curves, check_exact=True)
    pd.testing.assert_frame_equal(split.per_item, whole.per_item, check_exact=True)
    assert split.auc == whole.auc
    pd.testing.assert_series_equal(split.scalars, whole.scalars, check_exact=True)
    pd.testing.assert_series_equal(split.tied, whole.tied, check_exact=True)


@pytest.mark.parametrize("n_tasks", [1, 3])
def test_quality_of_listed_items_over_tasks_is_one_call_to_the_bit(client, n_tasks):
    rng = np.random.default_rng(14)
    x = pd.DataFrame(rng.integers(0, 3, size=(50, 3)).astype(float), index=[f"r{i}" for i in range(50)])
    y = pd.DataFrame(rng.integers(0, 4, size=(50, 2)).astype(float), index=x.index)
    chosen = ["r49", "r0", "r17", "r18", "r3"]
    with pytest.warns(tovi.TiedNeighboursWarning):
        whole = tovi.quality(x, y, k=[2, 24, 25], items=chosen)
    with pytest.warns(tovi.TiedNeighboursWarning):
        split = tovi.dask.quality(x, y, k=[2, 24, 25], client=client, n_tasks=n_tasks, items=chosen)
    assert split.curves is None and split.auc is None
    np.testing.assert_array_equal(split.sums, whole.sums)
    pd.testing.assert_frame_equal(split.per_item, whole.per_item, check_exact=True)


def test_quality_input_is_checked_before_anything_is_sent(rng):
    x = rng.normal(size=(12, 2))
    with pytest.raises(ValueError, match="k=11 is out of range"):
        tovi.dask.quality(x, x, k=11, client=object())


@pytest.mark.parametrize("call", [tovi.dask.rank_error, tovi.dask.quality], ids=["rank_error", "quality"])
def test_rows_pair_by_the_rule_of_one_call_before_anything_is_sent(rng, call):
    # A pandas shuffle keeps its old row numbers, which are labels; the array has none.
    x = rng.normal(size=(12, 2))
    shuffled = pd.DataFrame(x[:, :1]).sample(frac=1, random_state=1)
    with pytest.raises(ValueError, match="align=True matches rows by label, but the reference has no item labels"):
        call(x, shuffled, k=2, align=True, client=object())
    with pytest.warns(UserWarning, match="paired by position"), pytest.raises(TypeError, match="client must be"):
        call(x, shuffled, k=2, client=object())


def test_quality_of_matrices_and_other_metrics_over_tasks(client):
    # A condensed and a C-order square matrix travel to the workers and are
    # read there in their own layouts; the embedding has a metric of its own.
    from scipy.spatial.distance import pdist, squareform

    x, y = tie_heavy(18, n=40, missing=False)
    for reference in (pdist(x, "cityblock"), squareform(pdist(x, "cityblock"))):
        with pytest.warns(tovi.TiedNeighboursWarning):
            whole = tovi.quality(reference, y, k=[3], metric="precomputed", embedding_metric="cosine")
        with pytest.warns(tovi.TiedNeighboursWarning):
            split = tovi.dask.quality(reference, y, k=[3], metric="precomputed", embedding_metric="cosine",
                                      client=client, n_tasks=3)
        np.testing.assert_array_equal(split.sums, whole.sums)
        pd.testing.assert_frame_equal(split.per_item, whole.per_item, check_exact=True)


def test_rank_error_of_matrices_and_other_metrics_over_tasks(client):
    from scipy.spatial.distance import pdist

    x, y = tie_heavy(19, n=45, missing=False)
    for reference, metric in ((pdist(x, "cosine"), "precomputed"), (x, "manhattan")):
        whole = tovi.rank_error(reference, y, k=[4], metric=metric, embedding_metric="cosine")
        split = tovi.dask.rank_error(reference, y, k=[4], metric=metric, embedding_metric="cosine",
                                     client=client, n_tasks=4)
        np.testing.assert_array_equal(split, whole)


@pytest.mark.parametrize("n_tasks", [1, 4])
def test_quality_with_labels_over_tasks_is_one_call_to_the_bit(client, n_tasks):
    x, y = tie_heavy(19, n=50, missing=False)
    labels = pd.Series(np.arange(50) % 3, dtype=object)
    labels[[4, 30]] = None
    with pytest.warns(UserWarning, match="2 of 50 items have no label"):
        whole = tovi.quality(x, y, k=[2, 25], labels=labels)
    with pytest.warns(UserWarning, match="2 of 50 items have no label"):
        split = tovi.dask.quality(x, y, k=[2, 25], client=client, n_tasks=n_tasks, labels=labels)
    np.testing.assert_array_equal(split.hits, whole.hits)
    assert split.labelled == whole.labelled == 48
    pd.testing.assert_frame_equal(split.curves, whole.curves, check_exact=True)
    pd.testing.assert_frame_equal(split.per_item, whole.per_item, check_exact=True)


@pytest.mark.filterwarnings("ignore::tovi.TiedNeighboursWarning")
def test_several_embeddings_give_each_ones_own_bits(client, rng):
    x = rng.normal(size=(90, 6))
    missing = rng.normal(size=(90, 2))
    missing[5, 1] = np.nan  # a call of its own: the missing-value mode
    embeddings = {"flat": x[:, :2], "tied": np.round(rng.normal(size=(90, 1)), 1), "missing": missing}
    scores = tovi.dask.rank_error(x, embeddings, k=[3, 10], client=client, n_tasks=4)
    listed = tovi.dask.quality(x, list(embeddings.values()), k=[5], items=[4, 0, 70], client=client, n_tasks=2)
    whole = tovi.dask.quality(x, embeddings, k=[5], labels=np.arange(90) % 3, client=client, n_tasks=3)
    for at, (name, e) in enumerate(embeddings.items()):
        assert tovi.rank_error(x, e, k=[3, 10]).tobytes() == np.ascontiguousarray(scores[name]).tobytes()
        pd.testing.assert_frame_equal(listed[at].per_item, tovi.quality(x, e, k=[5], items=[4, 0, 70]).per_item)
        one = tovi.quality(x, e, k=[5], labels=np.arange(90) % 3)
        assert np.array_equal(whole[name].sums, one.sums) and np.array_equal(whole[name].hits, one.hits)
        pd.testing.assert_frame_equal(whole[name].curves, one.curves)
        pd.testing.assert_frame_equal(whole[name].per_item, one.per_item)
