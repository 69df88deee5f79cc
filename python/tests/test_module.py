"""Finding the module, and what importing the package costs."""
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from tovi import _module

PACKAGE_ROOT = Path(__file__).resolve().parents[1]


@pytest.fixture
def fake_package(tmp_path, monkeypatch):
    """A package folder tmp/python/tovi inside a checkout tmp, without a module."""
    here = tmp_path / "python" / "tovi"
    here.mkdir(parents=True)
    monkeypatch.setattr(_module, "_HERE", here)
    monkeypatch.delenv("TOVI_MODULE", raising=False)
    return tmp_path


def test_not_found_names_every_place(fake_package):
    with pytest.raises(ImportError) as raised:
        _module._load()
    message = str(raised.value)
    assert str(fake_package / "python" / "tovi" / "tovi.so") in message
    assert str(fake_package / "build" / "src" / "tovi.so") in message
    assert "TOVI_MODULE" in message


def test_installed_copy_comes_before_build_tree(fake_package):
    (fake_package / "build" / "src").mkdir(parents=True)
    shutil.copy(_module.path, fake_package / "build" / "src" / "tovi.so")
    assert _module._load()[0] == fake_package / "build" / "src" / "tovi.so"
    shutil.copy(_module.path, fake_package / "python" / "tovi" / "tovi.so")
    assert _module._load()[0] == fake_package / "python" / "tovi" / "tovi.so"


def test_explicit_path_is_the_only_place_tried(fake_package, monkeypatch):
    shutil.copy(_module.path, fake_package / "python" / "tovi" / "tovi.so")
    monkeypatch.setenv("TOVI_MODULE", str(fake_package / "elsewhere.so"))
    with pytest.raises(ImportError, match="elsewhere.so \\(TOVI_MODULE\\): not found"):
        _module._load()


def test_a_file_that_is_no_module_is_reported(fake_package, monkeypatch):
    bogus = fake_package / "bogus.so"
    bogus.write_text("not a shared object")
    monkeypatch.setenv("TOVI_MODULE", str(bogus))
    with pytest.raises(ImportError, match="bogus.so \\(TOVI_MODULE\\): .*"):
        _module._load()


def test_import_leaves_plotting_pandas_and_dask_unloaded():
    code = ("import sys, tovi; "
            "print(sorted(m for m in ('matplotlib', 'pandas', 'dask', 'distributed') if m in sys.modules))")
    out = subprocess.run([sys.executable, "-c", code], cwd=PACKAGE_ROOT, check=True,
                         capture_output=True, text=True).stdout
    assert out.strip() == "[]"


def test_docstring_examples_hold():
    import doctest

    import tovi.api
    failed, tried = doctest.testmod(tovi.api)
    assert failed == 0 and tried >= 5


# --- tovi_ext.so, for n_jobs, items, progress and tovi.dask ----------------

EXT = Path(_module.ext_module()[0])


@pytest.fixture
def no_ext_env(fake_package, monkeypatch):
    monkeypatch.delenv("TOVI_EXT_MODULE", raising=False)
    return fake_package


def test_ext_module_not_found_names_every_place(no_ext_env):
    with pytest.raises(ImportError) as raised:
        _module._load_ext()
    message = str(raised.value)
    assert "tovi_ext.so" in message
    assert str(no_ext_env / "python" / "tovi" / "tovi_ext.so") in message
    assert str(no_ext_env / "build" / "src" / "tovi_ext.so") in message
    assert "TOVI_EXT_MODULE" in message


@pytest.mark.parametrize("where", ["python/tovi", "build/src"])
def test_ext_module_found_where_tovi_so_would_be(no_ext_env, where):
    (no_ext_env / where).mkdir(parents=True, exist_ok=True)
    shutil.copy(EXT, no_ext_env / where / "tovi_ext.so")
    assert _module._load_ext()[0] == no_ext_env / where / "tovi_ext.so"


def test_ext_module_beside_tovi_module(no_ext_env, monkeypatch):
    # TOVI_MODULE names a folder for both; the package's own copies are not tried.
    shutil.copy(EXT, no_ext_env / "python" / "tovi" / "tovi_ext.so")
    monkeypatch.setenv("TOVI_MODULE", str(no_ext_env / "lib" / "tovi.so"))
    with pytest.raises(ImportError, match=r"lib/tovi_ext.so \(next to TOVI_MODULE\): not found"):
        _module._load_ext()
    (no_ext_env / "lib").mkdir()
    shutil.copy(EXT, no_ext_env / "lib" / "tovi_ext.so")
    assert _module._load_ext()[0] == no_ext_env / "lib" / "tovi_ext.so"


def test_explicit_ext_module_is_the_only_place_tried(no_ext_env, monkeypatch):
    monkeypatch.setenv("TOVI_MODULE", str(EXT.parent / "tovi.so"))
    monkeypatch.setenv("TOVI_EXT_MODULE", str(no_ext_env / "other.so"))
    with pytest.raises(ImportError, match=r"other.so \(TOVI_EXT_MODULE\): not found"):
        _module._load_ext()
    # tovi.so exports qtovi alone, so it is no extension module
    monkeypatch.setenv("TOVI_EXT_MODULE", str(_module.path))
    with pytest.raises(ImportError, match="undefined symbol: tovi_score"):
        _module._load_ext()


def test_missing_ext_module_fails_every_call_naming_it(monkeypatch):
    # The rules every call is checked by are the extension module's own, so
    # without it the package imports but no call is made.
    import numpy as np
    import tovi

    def not_found(explicit=None):
        raise ImportError("tovi could not load its module tovi_ext.so; looked in: nowhere")

    monkeypatch.setattr(_module, "ext_module", not_found)
    x = np.arange(20.0).reshape(10, 2)
    for options in (dict(), dict(n_jobs=2), dict(items=[3, 1]), dict(progress=True)):
        with pytest.raises(ImportError, match="tovi_ext.so"):
            tovi.rank_error(x, x, k=2, **options)
    with pytest.raises(ImportError, match="tovi_ext.so"):
        tovi.quality(x, x)
