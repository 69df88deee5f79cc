#!/bin/sh
# Makes the R source package: a copy of r/tovi with the core's sources and
# headers in src/core and src/include, the cross-host cases in inst/cases,
# and the version of CMake's project() in DESCRIPTION; then R CMD build on
# it. The tarball installs and checks anywhere with R and a C++20 compiler,
# away from this checkout.
#   r/build_package.sh OUTDIR     (make r-package: OUTDIR = build/r-package)
# Prints the tarball's path last. Exits 77 (CTest's "skipped") without R.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
if ! command -v R >/dev/null 2>&1; then
    echo "R is not installed (Debian: r-base-core r-base-dev): no R package built" >&2
    exit 77
fi
version=$(sed -n 's/^project(tovi VERSION \([0-9][0-9A-Za-z.]*\).*/\1/p' "$root/CMakeLists.txt")
if [ -z "$version" ]; then
    echo "no project(tovi VERSION ...) line in $root/CMakeLists.txt" >&2
    exit 1
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage="$out/stage/tovi"
rm -rf "$out/stage"
mkdir -p "$out/stage"
# The package's own files, without objects an in-place install may have left.
cp -R "$root/r/tovi" "$stage"
find "$stage/src" \( -name '*.o' -o -name '*.so' -o -name '*.dll' \) -exec rm -f {} +
sed "s/^Version: .*/Version: $version/" "$root/r/tovi/DESCRIPTION" > "$stage/DESCRIPTION"

# The report page's template is copied in below, from its one source.
# The core: every source and header of src/ (the product only: the test
# tree holds the reference code), and the public headers. Every .cpp of the
# package, the core's and its own, starts with the pragmas that keep products
# and sums apart (common/fp_contract_off.h), where the CMake build gives
# -ffp-contract=off, before anything it includes defines a function.
(cd "$root/src" && find . -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print) |
while read -r file; do
    mkdir -p "$stage/src/core/$(dirname "$file")"
    cp "$root/src/$file" "$stage/src/core/$file"
done
for file in $(find "$stage/src" -name '*.cpp'); do
    { echo '#include "common/fp_contract_off.h"'; cat "$file"; } > "$file.tmp"
    mv "$file.tmp" "$file"
done
mkdir -p "$stage/src/include"
cp "$root"/include/*.h "$root"/include/*.hpp "$stage/src/include/"

# The cases that every host runs, for the tests of an installed package.
mkdir -p "$stage/inst"
cp -R "$root/tests/cases" "$stage/inst/cases"
# The report page's template, the one every host fills (report()), from
# its one source.
mkdir -p "$stage/inst/report"
cp "$root/report/report.html" "$stage/inst/report/report.html"
# The front page, the full licence and the documents the front page links
# to, installed at the package's top (system.file("README.md", package =
# "tovi")), where the help pages send the reader; DESCRIPTION's LICENSE is
# the two lines R's "MIT + file LICENSE" asks for.
cp "$root/README.md" "$stage/inst/README.md"
cp "$root/LICENSE" "$stage/inst/LICENSE.txt"
mkdir -p "$stage/inst/docs"
cp "$root"/docs/*.md "$stage/inst/docs/"

cd "$out"
rm -f tovi_*.tar.gz
# The vignette is built here, by R CMD build, which installs the package
# once for it: knitr, rmarkdown (with pandoc), SeuratObject and
# SingleCellExperiment must be there.
if ! Rscript -e 'quit(status = !all(vapply(c("knitr", "rmarkdown", "SeuratObject", "SingleCellExperiment"), requireNamespace,
                                           logical(1), quietly = TRUE)) || !rmarkdown::pandoc_available())' \
        >/dev/null 2>&1; then
    echo "the vignette needs knitr, rmarkdown, pandoc, SeuratObject and SingleCellExperiment (Debian: r-cran-knitr r-cran-rmarkdown r-cran-seuratobject r-bioc-singlecellexperiment)" >&2
    exit 77
fi
MAKEFLAGS=${MAKEFLAGS:--j4} R CMD build --no-manual "$stage" >"$out/build.log" 2>&1 || { cat "$out/build.log" >&2; exit 1; }
echo "$out/tovi_$version.tar.gz"
