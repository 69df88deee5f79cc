# Thin driver over CMake, the one build system.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
CLANG_BUILD ?= build-clang
PORTABLE_BUILD ?= build-portable
FUZZ_BUILD ?= build-fuzz
FUZZ_CC    ?= clang
FUZZ_CXX   ?= clang++
CLANG_CC   ?= clang
CLANG_CXX  ?= clang++
FUZZ_TIME  ?= 60
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
PYTHON     ?= /usr/bin/python3

.PHONY: deps all build build-asan build-tsan build-clang build-portable build-fuzz fuzz check check-clang \
  check-portable demo cases bench clean install-python docs

all: build

# The Debian packages that the tests need (debian-packages.txt), those missing
# only, after saying which.
deps:
	tools/install-deps

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

build-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOVI_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# ThreadSanitizer is slow and needs only the concurrency stress test.
build-tsan:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVI_THREAD_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) --target concurrency_stress_test -j $(JOBS)

# The C++ tests (labels core, module, cli) of the builds below, which only
# compile the code differently: the host packages' tests add nothing there.
CXX_TESTS = '^(core|module|cli)$$'

# clang, with the same warnings as errors.
build-clang:
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=$(CLANG_CC) \
	  -DCMAKE_CXX_COMPILER=$(CLANG_CXX) $(CMAKE_ARGS)
	cmake --build $(CLANG_BUILD) -j $(JOBS)

# The plain lane-by-lane code alone: no SSE2 or AVX2 forms, no AVX2 kernels.
build-portable:
	cmake -S . -B $(PORTABLE_BUILD) -DCMAKE_BUILD_TYPE=Release -DTOVI_PORTABLE=ON $(CMAKE_ARGS)
	cmake --build $(PORTABLE_BUILD) -j $(JOBS)

check-clang: build-clang
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) -L $(CXX_TESTS)

check-portable: build-portable
	cd $(PORTABLE_BUILD) && ctest --output-on-failure -j $(JOBS) -L $(CXX_TESTS)

# Every test, in the optimised build and under ASan + UBSan; the concurrency
# stress test under TSan; the C++ tests built by clang and in the portable
# build. One label alone: ctest -L core (module, cli, python, r, install).
# First installs the Debian packages that the tests need and that are
# missing (make deps), after saying which.
check: deps
	$(MAKE) build build-asan build-tsan build-clang build-portable
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(TSAN_BUILD) && ctest --output-on-failure -R '^Concurrency\.'
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) -L $(CXX_TESTS)
	cd $(PORTABLE_BUILD) && ctest --output-on-failure -j $(JOBS) -L $(CXX_TESTS)

# The libFuzzer targets, by clang in a tree of their own.
build-fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=$(FUZZ_CC) \
	  -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DTOVI_FUZZ=ON -DBUILD_TESTING=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) --target qtovi_fuzz ext_fuzz -j $(JOBS)

# Fuzzes for FUZZ_TIME seconds in all from the committed seeds, half of it
# qtovi against the literal oracle, then half the extension's entries against
# their references (a second each at least: 0 would mean no limit). New
# inputs go to $(FUZZ_BUILD)/corpus and $(FUZZ_BUILD)/ext_corpus, a failing
# one to $(FUZZ_BUILD)/crash-* or $(FUZZ_BUILD)/ext-crash-*. Exits non-zero on
# any difference from a reference or sanitizer report.
fuzz: build-fuzz
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/ext_corpus
	half=$$(( $(FUZZ_TIME) / 2 )); [ $$half -ge 1 ] || half=1; \
	rest=$$(( $(FUZZ_TIME) - half )); [ $$rest -ge 1 ] || rest=1; \
	$(FUZZ_BUILD)/tests/fuzz/qtovi_fuzz -max_total_time=$$half -timeout=60 -max_len=4096 \
	  -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus tests/fuzz/corpus && \
	$(FUZZ_BUILD)/tests/fuzz/ext_fuzz -max_total_time=$$rest -timeout=60 -max_len=8192 \
	  -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/ext- $(FUZZ_BUILD)/ext_corpus tests/fuzz/ext_corpus

# The tool tells the unrolled swiss roll (neighbourhoods kept) from a plain
# projection of it (torn). Builds the tool and the modules only.
demo:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target tovi_cli
	$(BUILD)/cli/tovi --summary --k 5,10,50 examples/swiss_roll/data.csv \
	  examples/swiss_roll/unrolled.csv examples/swiss_roll/projection.csv

# Rewrites the bundled example from its generator.
.PHONY: example install
example: build
	$(BUILD)/examples/swiss_roll/swiss_roll_generate examples/swiss_roll

# make install [PREFIX=/usr/local] [DESTDIR=staging]: the tool, its man
# page, the modules, the headers, the CMake and pkg-config files, and the
# Python package, all under PREFIX (see install-python).
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	$(MAKE) install-python

# qtovi against the literal transcription, side by side (takes minutes).
# The benchmarks are built only when asked for (TOVI_BUILD_BENCH).
bench:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTOVI_BUILD_BENCH=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target tovi_bench tovi_quality_bench tovi_inputs_bench
	$(BUILD)/bench/tovi_bench $(BENCH_ARGS)
	$(BUILD)/bench/tovi_quality_bench $(QUALITY_BENCH_ARGS)
	$(BUILD)/bench/tovi_inputs_bench $(INPUTS_BENCH_ARGS)

# Rewrites the expected results of the cross-host cases from the oracle.
cases: build
	$(BUILD)/tests/write_cross_host_expected tests/cases

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(CLANG_BUILD) $(PORTABLE_BUILD) $(FUZZ_BUILD)

# One call over 1, 2, 4, ... threads (all cores last) at n = 20000, by
# tovi_score and by the older split into ranges, with each call's memory,
# then n = 100000 (50-D against 2-D) on one thread and on all cores, scoring
# 1500 of its items and projecting the time for all of them (see
# bench/scaling.cpp). Either can be changed, e.g.
# make bench-scaling SCALING_ARGS="--n 4000" LARGE_SCALING_ARGS="--n 20000".
SCALING_ARGS ?= --n 20000
LARGE_SCALING_ARGS ?= --n 100000 --items 1500 --threads $(JOBS) --repeats 1
# Then one tovi_score call (threads sharing the inputs, items in chunks),
# k = 10 near, at n = 20000 and on 1500 items of n = 10^6, on one thread and
# on all, with the memory of each extra thread (bench/threads.cpp).
THREADS_ARGS ?= --n 20000 --threads 1,$(JOBS)
LARGE_THREADS_ARGS ?= --n 1000000 --items 1500 --threads 1,$(JOBS) --repeats 1
.PHONY: bench-scaling
bench-scaling:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTOVI_BUILD_BENCH=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target tovi_scaling tovi_threads
	$(BUILD)/bench/tovi_scaling $(SCALING_ARGS)
	$(BUILD)/bench/tovi_scaling $(LARGE_SCALING_ARGS)
	$(BUILD)/bench/tovi_threads $(THREADS_ARGS)
	$(BUILD)/bench/tovi_threads $(LARGE_THREADS_ARGS)

# The Python package, with modules of its own, into PREFIX's site packages
# for $(PYTHON) (PYTHON_SITE overrides), staged under DESTDIR; says where it
# went and whether $(PYTHON) looks there. --no-deps: numpy and pandas come
# from apt. The wheel is built in the venv of the pinned build backend.
install-python: python-venv
	TOVI_BUILD_PYTHON=$(PYTHON_VENV)/bin/python PYTHON_SITE="$(PYTHON_SITE)" \
	  tools/install-python "$(PYTHON)" "$(PREFIX)" "$(DESTDIR)"

# The R source package, with the core's sources in it, as a tarball in
# $(BUILD)/r-package (install it with R CMD INSTALL, check it with R CMD check).
.PHONY: r-package
r-package:
	r/build_package.sh $(BUILD)/r-package

# The venv of the Python tests and builds: $(PYTHON) with Debian's packages
# and the pinned PyPI packages of python/requirements-ci.txt (the build
# backend scikit-build-core, anndata); made again when that file changes.
PYTHON_VENV ?= $(BUILD)/python/venv
.PHONY: python-venv
python-venv:
	tools/python-venv $(PYTHON_VENV) $(PYTHON)

# The Python sdist and the wheel built from it, into $(BUILD)/dist (CMake
# builds the modules in a temporary folder), by the pinned build backend.
.PHONY: python-package
python-package: python-venv
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(PYTHON_VENV)/bin/python -m build --no-isolation --outdir $(BUILD)/dist .

# The Python API reference, built by Sphinx (Debian: python3-sphinx
# python3-numpydoc) from the package's docstrings into $(BUILD)/docs/python.
.PHONY: docs
docs: build
	TOVI_MODULE=$(abspath $(BUILD))/src/tovi.so TOVI_EXT_MODULE=$(abspath $(BUILD))/src/tovi_ext.so MPLBACKEND=Agg \
	  $(PYTHON) -m sphinx -q -W --keep-going -b html -d $(BUILD)/docs/python-doctrees python/docs $(BUILD)/docs/python
	@echo "The Python API reference: $(BUILD)/docs/python/index.html"
