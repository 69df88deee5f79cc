"""The report page's file: its data as docs/report.md writes it (long
arrays as base64 of their little-endian bytes), the template, plotly.js
from a package the system has, and the page written whole beside its
destination, then renamed over it."""
from __future__ import annotations

import base64
import json
import math
import os
import tempfile
from pathlib import Path
from typing import Any

import numpy as np

FORMAT = 1
PLOTTING_PLACEHOLDER = "<!-- TOVI_PLOTTING_SCRIPT -->"
DATA_PLACEHOLDER = "<!-- TOVI_REPORT_DATA -->"

_HERE = Path(__file__).resolve().parent
#: The template: in the installed package beside this file, in a checkout in report/.
TEMPLATES = (_HERE / "report.html", _HERE.parent.parent / "report" / "report.html")


def f64(values: Any) -> dict[str, str]:
    """Doubles as the data holds them: every value's exact bits."""
    array = np.ascontiguousarray(values, dtype="<f8")
    return {"f64": base64.b64encode(array.tobytes()).decode("ascii")}


def i32(values: Any) -> dict[str, str]:
    """32-bit integers as the data holds them."""
    array = np.ascontiguousarray(values, dtype="<i4")
    return {"i32": base64.b64encode(array.tobytes()).decode("ascii")}


def number(value: Any) -> Any:
    """A figure for the JSON text: the double's shortest exact form, null for
    NaN or infinity (JSON has neither), a whole number as itself."""
    if value is None:
        return None
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    if isinstance(value, (int, np.integer)):
        return int(value)
    value = float(value)
    return value if math.isfinite(value) else None


def template_path() -> Path:
    for path in TEMPLATES:
        if path.is_file():
            return path
    raise FileNotFoundError("tovi's report template report.html is missing: looked in "
                            + ", ".join(str(p) for p in TEMPLATES) + " (reinstall the package)")


def plotting_script_path(named: Any = None) -> Path:
    """plotly.js, found in the order every host follows (the module's
    tovi_plotly_js_source): the copy ``named`` alone; else the one
    TOVI_PLOTLY_JS names, alone; else the first that exists of the system's
    copies (Debian's python3-plotly, ...) and then Python's plotly
    package's own (a wheel's package_data/plotly.min.js)."""
    from . import _contract

    variable = os.environ.get("TOVI_PLOTLY_JS")
    source = _contract.plotly_js_source(None if named is None else os.fspath(named), variable)
    if source in (_contract.PLOTLY_NAMED, _contract.PLOTLY_VARIABLE):
        path, said = (Path(named), "plotly_js") if source == _contract.PLOTLY_NAMED else \
            (Path(variable), "TOVI_PLOTLY_JS")
        if not path.is_file():
            raise FileNotFoundError(f"{said}={str(path)!r} is not a file: it should name a copy of plotly.js")
        return path
    import importlib.util

    tried = [Path(p) for p in _contract.plotly_js_system_paths()]
    plotly_package = importlib.util.find_spec("plotly")
    if plotly_package is not None and plotly_package.submodule_search_locations:
        tried += [Path(folder) / "package_data" / "plotly.min.js" for folder in plotly_package.submodule_search_locations]
    for path in tried:
        if path.is_file():
            return path
    raise FileNotFoundError("the report page needs plotly.js and found none: install Python's plotly package "
                            "(pip install plotly, or Debian: apt-get install python3-plotly), or give "
                            "plotly_js= or TOVI_PLOTLY_JS a copy of plotly.js; looked in "
                            + ", ".join(map(str, tried)))


def page(data: dict[str, Any], template: str, plotting_script: str) -> str:
    """The template with its two placeholder lines filled."""
    text = json.dumps(data, separators=(",", ":"), allow_nan=False, ensure_ascii=False).replace("</", "<\\/")
    script = plotting_script.replace("</script", "<\\/script")
    lines = template.split("\n")
    filled, found = [], set()
    for line in lines:
        marker = line.strip()
        if marker == PLOTTING_PLACEHOLDER:
            filled.append("<script>" + script + "\n</script>")
        elif marker == DATA_PLACEHOLDER:
            filled.append('<script type="application/json" id="tovi-data">' + text + "</script>")
        else:
            filled.append(line)
            continue
        found.add(marker)
    missing = {PLOTTING_PLACEHOLDER, DATA_PLACEHOLDER} - found
    if missing:
        raise ValueError(f"the report template lacks the line {sorted(missing)[0]}")
    return "\n".join(filled)


def refuse_inputs(path: Path, inputs: list[Path]) -> None:
    """A page is never written over a file that the run reads."""
    target = path.resolve()
    for read in inputs:
        try:
            same = target == read.resolve() or (target.exists() and os.path.samefile(target, read))
        except OSError:
            same = False
        if same:
            raise ValueError(f"path={str(path)!r} is a file that this report reads ({read}): give another path")


def write_whole(path: Path, text: str) -> None:
    """Writes text to a temporary file beside path, then renames it over
    path: a reader never sees part of a page, and a failure leaves what was
    there."""
    folder = path.parent if str(path.parent) else Path(".")
    if not folder.is_dir():
        raise FileNotFoundError(f"cannot write the report to {path}: the folder {folder} does not exist")
    handle, temporary = tempfile.mkstemp(prefix="." + path.name + ".", suffix=".tmp", dir=folder)
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            out.write(text)
            out.flush()
            os.fsync(out.fileno())
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, 0o666 & ~umask)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
