"""The package's version: CMake's project() version, the only one written.

An installed package has it in _version.py, which the package builder
writes into the wheel; a checkout reads it from its CMakeLists.txt.
"""
import re
from pathlib import Path


def _lookup():
    try:
        from ._version import version
        return version
    except ImportError:
        pass
    cmake = Path(__file__).resolve().parents[2] / "CMakeLists.txt"
    try:
        found = re.search(r"project\s*\(\s*tovi\s+VERSION\s+([0-9][0-9A-Za-z.]*)", cmake.read_text(encoding="utf-8"))
    except OSError:
        found = None
    return found.group(1) if found else "unknown"


__version__ = _lookup()
