# Thin driver over CMake, the one build system.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all build build-asan check demo cases bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

build-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOVI_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Every test, in the optimised build and under ASan + UBSan.
check: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	$(BUILD)/examples/minimal_host $(BUILD)/src/tovi.so

# qtovi against the literal transcription, side by side (takes minutes).
bench: build
	cmake --build $(BUILD) -j $(JOBS) --target tovi_bench
	$(BUILD)/bench/tovi_bench $(BENCH_ARGS)

# Rewrites the expected results of the cross-host cases from the oracle.
cases: build
	$(BUILD)/tests/write_cross_host_expected tests/cases

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
