"""The build backend of the Python package (PEP 517), kept in the tree.

It drives the project's one CMake build: the wheel carries the tovi package
and the modules that CMake builds (listed by the build in host_modules.txt),
so they get the flags of every other build (no floating-point contraction,
one routine exported from each). The package calls the modules through
ctypes and holds no extension module, so the wheel fits any Python 3 on the
platform: py3-none-<platform>.

It needs the standard library alone (no setuptools or wheel), so that pip's
isolated build works offline and any interpreter can build it. Nothing is
written into the source tree: CMake builds in a temporary folder.

The sdist holds what the wheel is built from: the CMake project with the
core's sources and headers, the Python package and this backend.

Settings (pip --config-settings, build -C, or the environment):
  jobs / TOVI_BUILD_JOBS        parallel compile jobs (default 4)
  cmake-args / TOVI_CMAKE_ARGS  extra arguments for CMake's configure step
"""
import base64
import csv
import gzip
import hashlib
import io
import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import time
import zipfile
from pathlib import Path

# The project root: two levels up in a checkout and in an unpacked sdist alike.
ROOT = Path(__file__).resolve().parents[2]

# What the sdist carries, relative to ROOT: folders (recursively) and files.
SDIST_TREES = ["cmake", "src", "include", "python/tovi", "python/backend"]
SDIST_FILES = ["pyproject.toml", "CMakeLists.txt", "LICENSE", "README.md"]
SKIPPED = re.compile(r"(^|/)(__pycache__|\.[^/]*)(/|$)|\.py[co]$")


# -- what the package is ----------------------------------------------------

def _toml(path):
    try:
        import tomllib
    except ImportError:  # Python < 3.11
        import tomli as tomllib
    with open(path, "rb") as f:
        return tomllib.load(f)


def version():
    """The version in CMake's project(), the only place it is written."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\s*\(\s*tovi\s+VERSION\s+([0-9][0-9A-Za-z.]*)", text)
    if not found:
        raise RuntimeError(f"no project(tovi VERSION ...) in {ROOT / 'CMakeLists.txt'}")
    return found.group(1)


def _project():
    project = _toml(ROOT / "pyproject.toml")["project"]
    return project, version()


def metadata():
    """Core metadata 2.1 (PKG-INFO, METADATA) from pyproject's [project]."""
    project, ver = _project()
    lines = [("Metadata-Version", "2.1"), ("Name", project["name"]), ("Version", ver),
             ("Summary", project["description"])]
    for author in project.get("authors", []):
        if "name" in author:
            lines.append(("Author", author["name"]))
        if "email" in author:
            lines.append(("Author-email", f'{author.get("name", "")} <{author["email"]}>'.strip()))
    license_ = project.get("license", {})
    if "text" in license_:
        lines.append(("License", license_["text"]))
    for classifier in project.get("classifiers", []):
        lines.append(("Classifier", classifier))
    for label, url in project.get("urls", {}).items():
        lines.append(("Project-URL", f"{label}, {url}"))
    if "requires-python" in project:
        lines.append(("Requires-Python", project["requires-python"]))
    for requirement in project.get("dependencies", []):
        lines.append(("Requires-Dist", requirement))
    for extra, requirements in project.get("optional-dependencies", {}).items():
        lines.append(("Provides-Extra", extra))
        for requirement in requirements:
            lines.append(("Requires-Dist", f'{requirement}; extra == "{extra}"'))
    lines.append(("License-File", "LICENSE"))
    readme = project.get("readme")
    body = ""
    if readme:
        lines.append(("Description-Content-Type", "text/markdown"))
        body = (ROOT / readme).read_text(encoding="utf-8")
    head = "".join(f"{key}: {value}\n" for key, value in lines)
    return head + ("\n" + body if body else "")


def _names():
    project, ver = _project()
    # The distribution name as file names spell it.
    return re.sub(r"[-_.]+", "_", project["name"]).lower(), ver


def _tag():
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"py3-none-{platform}"


# -- settings ---------------------------------------------------------------

def _setting(config, key, env, default):
    value = (config or {}).get(key)
    if value is None:
        value = os.environ.get(env, default)
    return value


# -- PEP 517 hooks ----------------------------------------------------------

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def _timestamp():
    return int(os.environ.get("SOURCE_DATE_EPOCH", time.time()))


def build_sdist(sdist_directory, config_settings=None):
    name, ver = _names()
    base = f"{name}-{ver}"
    files = [Path(f) for f in SDIST_FILES]
    for tree in SDIST_TREES:
        for path in sorted((ROOT / tree).rglob("*")):
            relative = path.relative_to(ROOT)
            if path.is_file() and not SKIPPED.search(relative.as_posix()):
                files.append(relative)
    for relative in files:
        if not (ROOT / relative).is_file():
            raise RuntimeError(f"the sdist needs {relative}, which is not in {ROOT}")
    mtime = _timestamp()

    def add(tar, arcname, data, mode=0o644):
        info = tarfile.TarInfo(f"{base}/{arcname}")
        info.size, info.mtime, info.mode = len(data), mtime, mode
        info.uname = info.gname = "root"
        tar.addfile(info, io.BytesIO(data))

    target = Path(sdist_directory) / f"{base}.tar.gz"
    with open(target, "wb") as raw, \
            gzip.GzipFile(fileobj=raw, mode="wb", mtime=mtime, filename="") as zipped, \
            tarfile.open(fileobj=zipped, mode="w", format=tarfile.PAX_FORMAT) as tar:
        add(tar, "PKG-INFO", metadata().encode("utf-8"))
        for relative in sorted(set(files)):
            path = ROOT / relative
            add(tar, relative.as_posix(), path.read_bytes(), 0o755 if os.access(path, os.X_OK) else 0o644)
    return target.name


def _dist_info(name, ver):
    return {
        "METADATA": metadata().encode("utf-8"),
        "WHEEL": (f"Wheel-Version: 1.0\nGenerator: tovi_backend\nRoot-Is-Purelib: false\n"
                  f"Tag: {_tag()}\n").encode("utf-8"),
        "LICENSE": (ROOT / "LICENSE").read_bytes(),
    }


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    name, ver = _names()
    folder = Path(metadata_directory) / f"{name}-{ver}.dist-info"
    folder.mkdir(parents=True, exist_ok=True)
    for file, data in _dist_info(name, ver).items():
        (folder / file).write_bytes(data)
    return folder.name


def _build_modules(build, config_settings):
    """Configures and builds the host modules in `build`; their paths."""
    cmake = shutil.which("cmake")
    if cmake is None:
        raise RuntimeError("tovi needs CMake (3.20 or later) and a C++20 compiler to build its modules")
    jobs = str(_setting(config_settings, "jobs", "TOVI_BUILD_JOBS", "4"))
    extra = shlex.split(str(_setting(config_settings, "cmake-args", "TOVI_CMAKE_ARGS", "")))
    subprocess.run([cmake, "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF", "-DTOVI_BUILD_TOOL=OFF", "-DTOVI_BUILD_BENCH=OFF", "-DTOVI_WERROR=OFF",
                    *extra],
                   check=True, stdout=sys.stderr)
    subprocess.run([cmake, "--build", str(build), "--target", "tovi_host_modules", "-j", jobs],
                   check=True, stdout=sys.stderr)
    listed = (build / "host_modules.txt").read_text(encoding="utf-8").split("\n")
    return [Path(line) for line in listed if line]


def _record_line(arcname, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return [arcname, f"sha256={digest}", str(len(data))]


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    name, ver = _names()
    info = f"{name}-{ver}.dist-info"
    with tempfile.TemporaryDirectory(prefix="tovi-wheel-") as temp:
        modules = _build_modules(Path(temp) / "cmake", config_settings)
        contents = []  # (arcname, bytes, executable)
        package = ROOT / "python" / "tovi"
        for path in sorted(package.rglob("*.py")):
            relative = path.relative_to(package)
            if not SKIPPED.search(relative.as_posix()):
                contents.append((f"tovi/{relative.as_posix()}", path.read_bytes(), False))
        contents.append(("tovi/_version.py",
                         f'# Written by the package builder from CMake\'s project version.\n'
                         f'version = "{ver}"\n'.encode("utf-8"), False))
        for module in modules:
            contents.append((f"tovi/{module.name}", module.read_bytes(), True))
        for file, data in _dist_info(name, ver).items():
            contents.append((f"{info}/{file}", data, False))

        record = io.StringIO()
        writer = csv.writer(record, lineterminator="\n")
        for arcname, data, _ in contents:
            writer.writerow(_record_line(arcname, data))
        writer.writerow([f"{info}/RECORD", "", ""])
        contents.append((f"{info}/RECORD", record.getvalue().encode("utf-8"), False))

        wheel_name = f"{name}-{ver}-{_tag()}.whl"
        stamp = time.gmtime(max(_timestamp(), 315532800))[:6]  # zip dates start in 1980
        with zipfile.ZipFile(Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as wheel:
            for arcname, data, executable in contents:
                entry = zipfile.ZipInfo(arcname, date_time=stamp)
                entry.external_attr = (0o755 if executable else 0o644) << 16
                entry.compress_type = zipfile.ZIP_DEFLATED
                wheel.writestr(entry, data)
    return wheel_name
