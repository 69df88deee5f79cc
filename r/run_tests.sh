#!/bin/sh
# Makes the R source package (r/build_package.sh), installs the tarball into
# a library under DIR, runs the installed package's tests from outside this
# checkout (with the cases the package carries), and runs R CMD check on the
# tarball. Used by CTest; runs by hand as
#   r/run_tests.sh build/r-package
# R CMD check must end without errors and with no warning or note beyond the
# three docs/r.md explains (the -ffp-contract=off flag, the core's process
# exit on a full work stack, GNU make).
# Exits 77 (CTest's "skipped") when R or testthat is not installed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1

if ! command -v R >/dev/null 2>&1 || ! command -v Rscript >/dev/null 2>&1; then
    echo "R is not installed (Debian: r-base-core): R package tests skipped" >&2
    exit 77
fi
if ! Rscript -e 'quit(status = !requireNamespace("testthat", quietly = TRUE))' >/dev/null 2>&1; then
    echo "testthat is not installed (Debian: r-cran-testthat): R package tests skipped" >&2
    exit 77
fi

tarball=$("$root/r/build_package.sh" "$dir" | tail -n 1)
dir=$(cd "$dir" && pwd)
lib="$dir/lib"
rm -rf "$lib" "$dir/check"
mkdir -p "$lib" "$dir/check"

log="$dir/install.log"
if ! MAKEFLAGS=${MAKEFLAGS:--j4} R CMD INSTALL --install-tests --no-multiarch -l "$lib" "$tarball" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi

# From a folder of its own, so that nothing of the checkout is found.
cd "$dir/check"
env -u TOVI_CASES_DIR R_LIBS="$lib" Rscript -e '
    testthat::test_dir(system.file("tests", "testthat", package = "tovi"), package = "tovi",
                       load_package = "installed", stop_on_failure = TRUE, reporter = "summary")
'

if ! MAKEFLAGS=${MAKEFLAGS:--j4} _R_CHECK_FORCE_SUGGESTS_=false R CMD check --no-manual \
        --library="$lib" "$tarball" >"$dir/check.out" 2>&1; then
    cat "$dir/check.out" >&2
    exit 1
fi
log="$dir/check/tovi.Rcheck/00check.log"
# R compiles with -g: the module's debugging information (over nine tenths
# of its size) takes the installed package past R's 5 MB mark.
unexpected=$(grep -E '\.\.\. (ERROR|WARNING|NOTE)$' "$log" | grep -v -x -F \
    -e '* checking compilation flags in Makevars ... WARNING' \
    -e '* checking compiled code ... WARNING' \
    -e '* checking for GNU extensions in Makefiles ... NOTE' \
    -e '* checking installed package size ... NOTE' || true)
flags=$(sed -n '/checking compilation flags in Makevars/,/^\*/p' "$log" | sed -n 's/^  //p')
exits=$(sed -n '/checking compiled code ... WARNING/,/^\*/p' "$log" | grep -E "^  Found" | grep -v "Found ‘exit’" || true)
if [ -n "$unexpected" ] || { [ -n "$flags" ] && [ "$flags" != "-ffp-contract=off" ]; } || [ -n "$exits" ]; then
    echo "R CMD check found more than the known warnings and notes:" >&2
    [ -n "$unexpected" ] && echo "$unexpected" >&2
    [ -n "$flags" ] && echo "non-portable flags: $flags" >&2
    [ -n "$exits" ] && echo "$exits" >&2
    cat "$log" >&2
    exit 1
fi
grep -E '^Status: ' "$log"
