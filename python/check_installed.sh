#!/bin/sh
# The Python package as a user gets it: builds the sdist from this checkout,
# unpacks it in an empty folder and builds the wheel from that alone, installs
# the wheel into a fresh venv (with the system's site packages, for numpy and
# the other test dependencies, and the pinned PyPI packages that PYTHON's venv
# keeps in its wheels/ folder, offline) and runs the package's tests there,
# from a copy that holds no package sources.
# Last, make install-python's step into a staged prefix, imported from there.
#   python/check_installed.sh WORKDIR [PYTHON]    (PYTHON: /usr/bin/python3)
# PYTHON builds the packages without isolation, so it needs the build backend
# (tools/python-venv makes such a venv). Exits 77 (CTest's "skipped")
# without the build frontend or venv.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$1
python=${2:-/usr/bin/python3}
if ! "$python" -c 'import build, venv, ensurepip' >/dev/null 2>&1; then
    echo "$python lacks build or venv (Debian: python3-build python3-venv): installed package not tested" >&2
    exit 77
fi

rm -rf "$work"
mkdir -p "$work/dist" "$work/unpacked" "$work/tests"
work=$(cd "$work" && pwd)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}

cd "$work/unpacked"
"$python" -m build --no-isolation --sdist --outdir "$work/dist" "$root" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
sdist=$(ls "$work"/dist/tovi-*.tar.gz)
tar xzf "$sdist"
"$python" -m build --no-isolation --wheel --outdir "$work/dist" "$work"/unpacked/tovi-* >>"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
wheel=$(ls "$work"/dist/tovi-*.whl)
echo "built $(basename "$sdist") and $(basename "$wheel")"

"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-index --no-deps "$wheel"
wheels=$("$python" -c 'import sys; print(sys.prefix)')/wheels
if [ -d "$wheels" ]; then
    "$work/venv/bin/python" -m pip install --quiet --disable-pip-version-check --no-index --no-deps \
        --find-links "$wheels" -r "$root/python/requirements-ci.txt"
fi

# The tests and the shared cases, in the checkout's layout, without the package.
mkdir -p "$work/tests/python" "$work/tests/tests"
cp -R "$root/python/tests" "$work/tests/python/tests"
cp -R "$root/python/examples" "$work/tests/python/examples"
cp -R "$root/tests/cases" "$work/tests/tests/cases"
cd "$work/tests"
env -u TOVI_MODULE -u TOVI_RANGE_MODULE -u TOVI_EXT_MODULE TOVI_INSTALLED_FROM="$work/venv" MPLBACKEND=Agg \
    MPLCONFIGDIR="$work/mplconfig" PYTHONDONTWRITEBYTECODE=1 \
    "$work/venv/bin/python" -m pytest -q -p no:cacheprovider python/tests

# make install-python: under a prefix, staged, and found there through the
# PYTHONPATH that it names.
cd "$work"
said=$("$root/tools/install-python" "$python" /opt/tovi "$work/stage")
echo "$said"
site=$(echo "$said" | sed -n 's/.*set PYTHONPATH=\(.*\) to use it$/\1/p')
case $site in
    /opt/tovi/*) ;;
    *) echo "install-python did not name a folder under the prefix /opt/tovi: $said" >&2; exit 1 ;;
esac
env -u TOVI_MODULE -u TOVI_EXT_MODULE PYTHONPATH="$work/stage$site" "$python" -c '
import sys, numpy as np, tovi
assert tovi.__file__.startswith(sys.argv[1]), tovi.__file__
x = np.arange(12.0).reshape(6, 2)
assert (tovi.rank_error(x, x, k=2) == 0).all()
print("staged package imported from", tovi.__file__)
' "$work/stage$site"
