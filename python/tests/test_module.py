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


def test_import_leaves_plotting_and_pandas_unloaded():
    code = ("import sys, tovi; "
            "print(sorted(m for m in ('matplotlib', 'pandas') if m in sys.modules))")
    out = subprocess.run([sys.executable, "-c", code], cwd=PACKAGE_ROOT, check=True,
                         capture_output=True, text=True).stdout
    assert out.strip() == "[]"


def test_docstring_examples_hold():
    import doctest

    import tovi.api
    failed, tried = doctest.testmod(tovi.api)
    assert failed == 0 and tried >= 5
