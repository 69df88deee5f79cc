#!/usr/bin/env bash
# Line and branch coverage of src/ reached by a fuzz corpus: replays every
# input once in a build with clang's source-based coverage, then reports.
# Usage: [TARGET=ext_fuzz] tests/fuzz/coverage.sh [corpus dir ...]
# (TARGET: qtovi_fuzz, the default, or ext_fuzz; corpora by default: the
# target's seeds and what make fuzz added to them in build-fuzz). Needs clang
# and llvm (llvm-profdata, llvm-cov).
set -euo pipefail
cd "$(dirname "$0")/../.."

target=${TARGET:-qtovi_fuzz}
case $target in
  qtovi_fuzz) corpus=corpus ;;
  ext_fuzz) corpus=ext_corpus ;;
  *) echo "TARGET is qtovi_fuzz or ext_fuzz" >&2; exit 2 ;;
esac
build=build-fuzz-cov
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTOVI_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" --target "$target" -j "${JOBS:-4}" >/dev/null

corpora=("$@")
if [ ${#corpora[@]} -eq 0 ]; then
  corpora=(tests/fuzz/$corpus)
  [ -d build-fuzz/$corpus ] && corpora+=(build-fuzz/$corpus)
fi
rm -rf "$build/profiles"
mkdir -p "$build/profiles"
LLVM_PROFILE_FILE="$build/profiles/%p.profraw" "$build/tests/fuzz/$target" -runs=0 "${corpora[@]}" 2>&1 | tail -1

profdata=$(command -v llvm-profdata || command -v llvm-profdata-14)
cov=$(command -v llvm-cov || command -v llvm-cov-14)
"$profdata" merge -sparse "$build"/profiles/*.profraw -o "$build/fuzz.profdata"
"$cov" report "$build/tests/fuzz/$target" -instr-profile="$build/fuzz.profdata" src/
