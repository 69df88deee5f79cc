"""The package as installed: CMake's project version everywhere, the
metadata that pip and indexes show, and the modules beside the package."""
import importlib.metadata
import os
from pathlib import Path

import pytest

import tovi
from tovi import _module

EXPECTED = os.environ.get("TOVI_EXPECTED_VERSION")
INSTALLED = os.environ.get("TOVI_INSTALLED_FROM")
installed_only = pytest.mark.skipif(not INSTALLED, reason="runs against an installed wheel (python/check_installed.sh)")


@pytest.mark.skipif(not EXPECTED, reason="TOVI_EXPECTED_VERSION (the CMake project version) is not set")
def test_version_is_the_cmake_project_version():
    assert tovi.__version__ == EXPECTED


@installed_only
def test_the_installed_copy_is_the_one_imported_with_its_own_modules():
    package = Path(tovi.__file__).resolve().parent
    assert package.is_relative_to(Path(INSTALLED).resolve())
    assert _module.path.resolve() == package / "tovi.so"
    assert importlib.metadata.version("tovi") == tovi.__version__


@installed_only
def test_the_report_template_is_installed_in_the_package():
    from tovi import _report_page

    template = _report_page.template_path()
    assert template == Path(tovi.__file__).resolve().parent / "report.html"
    text = template.read_text(encoding="utf-8")
    assert _report_page.PLOTTING_PLACEHOLDER in text and _report_page.DATA_PLACEHOLDER in text


@installed_only
def test_the_wheel_says_licence_dependencies_extras_and_any_python_3():
    meta = importlib.metadata.metadata("tovi")
    assert meta["License-Expression"] == "MIT"
    # pandas is needed (quality returns DataFrames); nothing else is, on any Python.
    assert sorted(r for r in meta.get_all("Requires-Dist") if "extra ==" not in r) == ["numpy", "pandas"]
    assert set(meta.get_all("Provides-Extra")) == {"plot", "dask", "anndata", "report"}
    assert not any("example." in url for url in meta.get_all("Project-URL") or [])
    assert meta["Description-Content-Type"] == "text/markdown" and "# tovi" in meta.get_payload()
    dist = importlib.metadata.distribution("tovi")
    wheel = dist.read_text("WHEEL")
    assert "Tag: py3-none-" in wheel and "Root-Is-Purelib: false" in wheel
    assert dist.read_text("licenses/LICENSE").startswith("MIT License")
    # The type hints are for checkers to read (PEP 561).
    assert (Path(tovi.__file__).resolve().parent / "py.typed").is_file()
