#!/bin/sh
# Installs the R package from this checkout into a build-local library and
# runs its testthat suite against it. Used by CTest; runs by hand as
#   r/run_tests.sh build/r-lib
# Exits 77 (CTest's "skipped") when R or testthat is not installed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
lib=$1
mkdir -p "$lib"
lib=$(cd "$lib" && pwd)

if ! command -v R >/dev/null 2>&1 || ! command -v Rscript >/dev/null 2>&1; then
    echo "R is not installed (Debian: r-base-core): R package tests skipped" >&2
    exit 77
fi
if ! Rscript -e 'quit(status = !requireNamespace("testthat", quietly = TRUE))' >/dev/null 2>&1; then
    echo "testthat is not installed (Debian: r-cran-testthat): R package tests skipped" >&2
    exit 77
fi

# --preclean so that a changed core header cannot leave a stale object;
# --clean so that no object is left in the source tree.
log="$lib/install.log"
if ! MAKEFLAGS=-j4 R CMD INSTALL --preclean --clean --no-multiarch --no-test-load -l "$lib" "$root/r/tovi" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi

TOVI_CASES_DIR="$root/tests/cases" R_LIBS="$lib" Rscript -e '
    testthat::test_dir(commandArgs(TRUE)[1], package = "tovi", load_package = "installed",
                       stop_on_failure = TRUE, reporter = "summary")
' "$root/r/tovi/tests/testthat"
