# Thin driver over CMake, the one build system.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_CC    ?= clang
FUZZ_CXX   ?= clang++
FUZZ_TIME  ?= 60
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all build build-asan build-tsan build-fuzz fuzz check demo cases clean

all: build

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

# Every test, in the optimised build and under ASan + UBSan; the concurrency
# stress test under TSan.
check: build build-asan build-tsan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(TSAN_BUILD) && ctest --output-on-failure -R '^Concurrency\.'

# The libFuzzer target, by clang in a tree of its own.
build-fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=$(FUZZ_CC) \
	  -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DTOVI_FUZZ=ON -DBUILD_TESTING=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) --target qtovi_fuzz -j $(JOBS)

# Fuzzes for FUZZ_TIME seconds from the committed seeds; new inputs go to
# $(FUZZ_BUILD)/corpus, a failing one to $(FUZZ_BUILD)/crash-*. Exits non-zero
# on any difference from the oracle or sanitizer report.
fuzz: build-fuzz
	mkdir -p $(FUZZ_BUILD)/corpus
	$(FUZZ_BUILD)/tests/fuzz/qtovi_fuzz -max_total_time=$(FUZZ_TIME) -timeout=60 -max_len=4096 \
	  -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus tests/fuzz/corpus

demo: build
	$(BUILD)/examples/minimal_host $(BUILD)/src/tovi.so

# Rewrites the expected results of the cross-host cases from the oracle.
cases: build
	$(BUILD)/tests/write_cross_host_expected tests/cases

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
