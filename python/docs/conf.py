"""Sphinx configuration of the Python API reference (make docs), built from
the package's docstrings, which are written in numpydoc's format."""
import os
import sys
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent))  # the package of this checkout
os.environ.setdefault("MPLBACKEND", "Agg")

import tovi  # noqa: E402

project = "tovi"
author = "the tovi authors"
version = release = tovi.__version__
extensions = ["sphinx.ext.autodoc", "sphinx.ext.mathjax", "numpydoc"]
exclude_patterns = ["_build"]
html_theme = "alabaster"
html_title = f"tovi {release}: Python API"
html_static_path = []
autodoc_typehints = "none"  # the signatures stay readable; the types are in the Parameters
autodoc_member_order = "bysource"

# Each section that a public function or class must have, checked as the
# pages are built (make check builds them with warnings as errors):
# parameters documented (PR01, PR02), returns (RT01), an example (EX01).
numpydoc_validation_checks = {"PR01", "PR02", "RT01", "EX01"}
numpydoc_class_members_toctree = False
numpydoc_show_class_members = False
