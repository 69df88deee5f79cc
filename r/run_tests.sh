#!/bin/sh
# Makes the R source package (r/build_package.sh), installs the tarball into
# a library under DIR, runs the installed package's tests from outside this
# checkout (with the cases the package carries), and runs R CMD check on the
# tarball. Used by CTest; runs by hand as
#   r/run_tests.sh build/r-package
# R CMD check --as-cran must end without errors or warnings, and with no note
# beyond those docs/development.md explains. The package's objects, built
# once more as in the CMake build's probe (the distances' exact fused
# differences written as subtractions), must hold no fused multiply-add:
# the pragmas that stand in for -ffp-contract=off are checked where they act.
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

# The vignette and the tests of the Seurat and SingleCellExperiment methods
# need these; an installed package without them would skip those tests.
for pkg in knitr rmarkdown SeuratObject SingleCellExperiment; do
    if ! Rscript -e "quit(status = !requireNamespace('$pkg', quietly = TRUE))" >/dev/null 2>&1; then
        echo "the R package $pkg is not installed (debian-packages.txt names its Debian package): R package tests skipped" >&2
        exit 77
    fi
done
built=$("$root/r/build_package.sh" "$dir") || exit $?
tarball=$(echo "$built" | tail -n 1)
dir=$(cd "$dir" && pwd)
lib="$dir/lib"
rm -rf "$lib" "$dir/check" "$dir/probe" "$dir/probe-lib"
mkdir -p "$lib" "$dir/check" "$dir/probe" "$dir/probe-lib"

# The installed package's tests, from a folder of its own, so that nothing
# of the checkout is found.
installed_tests() {
    if ! MAKEFLAGS=${MAKEFLAGS:--j4} R CMD INSTALL --install-tests --no-multiarch -l "$lib" "$tarball" \
            >"$dir/install.log" 2>&1; then
        cat "$dir/install.log"
        return 1
    fi
    cd "$dir/check"
    env -u TOVI_CASES_DIR R_LIBS="$lib" Rscript -e '
        testthat::test_dir(system.file("tests", "testthat", package = "tovi"), package = "tovi",
                           load_package = "installed", stop_on_failure = TRUE, reporter = "summary")
    ' 2>&1
}

# The objects of the package as R compiles them, with the one allowed fused
# form, the distances' exact difference, written as a subtraction
# (TOVI_PLAIN_DIFFERENCES): any fused form left is a product and a sum the
# compiler contracted.
objects_unfused() {
    tar -xzf "$tarball" -C "$dir/probe"
    printf 'CPPFLAGS += -DTOVI_PLAIN_DIFFERENCES\n' > "$dir/probe/plain_differences.mk"
    if ! MAKEFLAGS=${MAKEFLAGS:--j4} R_MAKEVARS_USER="$dir/probe/plain_differences.mk" \
            R CMD INSTALL --no-test-load --no-multiarch -l "$dir/probe-lib" "$dir/probe/tovi" >"$dir/probe.log" 2>&1; then
        cat "$dir/probe.log"
        return 1
    fi
    objects=$(find "$dir/probe/tovi/src" -name '*.o' | sort)
    if [ -z "$objects" ]; then
        echo "no objects of the package's probe build in $dir/probe/tovi/src"
        return 1
    fi
    fused=
    for o in $objects; do
        if objdump -d "$o" | grep -E -q 'vf(n)?m(add|sub)'; then fused="$fused ${o#"$dir/probe/tovi/src/"}"; fi
    done
    if [ -n "$fused" ]; then
        echo "objects of the R package that fuse a product into a sum:$fused"
        return 1
    fi
    echo "no fused multiply-add in the $(echo "$objects" | wc -l) objects of the R package"
}

# Offline, --as-cran's look-ups of CRAN are skipped; the clock check that
# needs the network ends in a note. The notes docs/development.md explains
# are allowed by name: the installed size (R compiles with -g), the clock
# check without a network, GNU make, and the instruction-set flags of the
# kernel files chosen at run time.
cran_check() {
    cd "$dir/check"
    if ! MAKEFLAGS=${MAKEFLAGS:--j4} _R_CHECK_FORCE_SUGGESTS_=false _R_CHECK_CRAN_INCOMING_REMOTE_=false \
            R CMD check --as-cran --no-manual "$tarball" >"$dir/check.out" 2>&1; then
        cat "$dir/check.out"
        return 1
    fi
    log="$dir/check/tovi.Rcheck/00check.log"
    unexpected=$(grep -E '\.\.\. (ERROR|WARNING|NOTE)$' "$log" | grep -v -x -F \
        -e '* checking installed package size ... NOTE' \
        -e '* checking for future file timestamps ... NOTE' \
        -e '* checking for GNU extensions in Makefiles ... NOTE' \
        -e '* checking compilation flags used ... NOTE' || true)
    flags=$(sed -n '/checking compilation flags used/,/^\*/p' "$log" | sed -n 's/^  //p' | tr ' ' '\n' |
            grep -v -x -E "‘-m(avx2|fma|avx512(f|bw|dq|vl))’" || true)
    if [ -n "$unexpected" ] || [ -n "$flags" ]; then
        echo "R CMD check found more than the known notes:"
        [ -n "$unexpected" ] && echo "$unexpected"
        [ -n "$flags" ] && echo "non-portable flags beyond the kernels' instruction sets: $flags"
        cat "$log"
        return 1
    fi
    grep -E '^Status: ' "$log"
}

# The three share nothing but the tarball: they run side by side, and each
# one's output is shown whole, in this order, once all have ended.
(installed_tests) >"$dir/tests.out" 2>&1 & tests_pid=$!
(objects_unfused) >"$dir/objects.out" 2>&1 & objects_pid=$!
(cran_check) >"$dir/cran.out" 2>&1 & check_pid=$!
failed=0
for part in tests:$tests_pid objects:$objects_pid cran:$check_pid; do
    if wait "${part#*:}"; then
        cat "$dir/${part%%:*}.out"
    else
        cat "$dir/${part%%:*}.out" >&2
        failed=1
    fi
done
exit $failed
