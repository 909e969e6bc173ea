# Thin wrapper around CMake. `make run` and `make test` work on a fresh machine.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_TIME ?= 60
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: setup configure build run test bench fuzz clean

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/quorvane

# The test programs run their cases in a random order with a new seed every run, printed here
# and in a failing program's output: `make test TEST_SEED=N` repeats an order, TEST_SHUFFLE=0
# keeps the written one.
TEST_SHUFFLE ?= 1
TEST_SEED := $(or $(TEST_SEED),$(shell shuf -i 1-99999 -n 1))

test: build
	@if [ "$(TEST_SHUFFLE)" = 1 ]; then echo "make test: cases shuffled, seed $(TEST_SEED) (repeat with TEST_SEED=$(TEST_SEED))"; fi
	@GTEST_SHUFFLE=$(TEST_SHUFFLE) GTEST_RANDOM_SEED=$(TEST_SEED) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || true; done

fuzz: setup
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DQV_FUZZ=ON -DQV_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target qv_fuzzers
	@bash scripts/fuzz $(BUILD)-fuzz $(FUZZ_TIME)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz
