# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
# Tests wait for the programs and servers they start: twice as many as there are cores keep the
# cores busy.
TEST_JOBS ?= $(shell echo $$(( 2 * $(JOBS) )))
FUZZ_SECONDS ?= 300
GAME ?=
# Each step of `make test` runs through scripts/step.sh, which times it into the step table.
STEP := bash scripts/step.sh
STEP_TABLE := $(CURDIR)/build/steps.tsv

.PHONY: all deps deps-run run build-run test test-steps check-floors bench check-bench build-release test-release test-alone \
        build-asan test-asan \
        build-tsan test-tsan fuzz-build fuzz clean

all: build-release

# What building and playing need; `deps` adds what the tests and benchmarks need.
deps-run:
	@bash scripts/install-deps.sh run

deps:
	@$(STEP) "deps" bash scripts/install-deps.sh test

build-release: deps
	@$(STEP) "configure release" cmake --preset release -DKESTLE_TESTS=ON -DKESTLE_BENCH=ON >/dev/null
	@$(STEP) "build release" cmake --build --preset release -j $(JOBS)

# Only the program, the package builder and the debugger (kestle-debug). A release tree configured
# for the first time here leaves the tests and benchmarks out (their libraries are not installed);
# `make test` puts them back, and a tree that has them keeps them.
RUN_CONFIGURE := $(if $(wildcard build/release/CMakeCache.txt),,-DKESTLE_TESTS=OFF -DKESTLE_BENCH=OFF)
build-run: deps-run
	@cmake --preset release $(RUN_CONFIGURE) >/dev/null
	@cmake --build --preset release -j $(JOBS) --target kestle kestle-pack kestle-debug

# The demo package that `make run` plays when GAME names no other, built from examples/hello/.
HELLO_PACKAGE := build/hello/data.win

# Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) the game draws off-screen, and the
# demo ends itself after RUN_FRAMES frames.
RUN_FRAMES ?= 300
ifeq ($(DISPLAY)$(WAYLAND_DISPLAY),)
RUN_ENV := SDL_VIDEODRIVER=offscreen
RUN_DEMO_ARGS := --frames $(RUN_FRAMES)
endif

# Builds the engine and plays a game in a window: the demo package unless GAME names another.
run: build-run
ifeq ($(GAME),)
	@mkdir -p $(dir $(HELLO_PACKAGE))
	@./build/release/kestle-pack examples/hello/hello.kpk -o $(HELLO_PACKAGE)
	@$(RUN_ENV) ./build/release/kestle -game $(HELLO_PACKAGE) $(RUN_DEMO_ARGS)
else
	@$(RUN_ENV) ./build/release/kestle -game $(GAME)
endif

# The benchmark programs, into build/release/bench/.
bench: build-release
	@$(STEP) "build bench" cmake --build --preset release -j $(JOBS) --target bench

# Every test (docs/building-and-testing.md, "How the tests run"): the floors check; release, each suite as
# one process in order; asan, each suite as one process shuffled, and each fuzz target over its seed
# corpus; the threads suites under tsan. Each sanitizer tree builds beside the test runs of the tree
# before it, at a lower priority (scripts/test-steps.sh). The wall time of each step is printed at
# the end (scripts/ci-time.sh times a fresh clone the same way). Each test alone is
# `make test-alone`.
test:
	@mkdir -p build && rm -f $(STEP_TABLE)
	@KESTLE_STEP_TABLE=$(STEP_TABLE) $(MAKE) --no-print-directory test-steps; status=$$?; \
	  echo "make test: wall time of each step"; bash scripts/step-table.sh $(STEP_TABLE); \
	  if [ $$status -eq 0 ]; then echo "make test: all passed"; else echo "make test: FAILED"; fi; exit $$status

test-steps:
	@JOBS=$(JOBS) TEST_JOBS=$(TEST_JOBS) bash scripts/test-steps.sh

# No include may run up the floors (docs/architecture.md).
check-floors:
	@$(STEP) "check floors" /usr/bin/python3 .ci/check-floors
	@$(STEP) "check names" /usr/bin/python3 .ci/check-names

# Every benchmark program built and run once, a short pass in CSV and JSON, so that none stops
# building, running or writing a report scripts can read unseen (scripts/check-benchmarks.py);
# .ci/run runs it after `make test`, since benchmarks are not tests.
check-bench: build-release
	@$(STEP) "build benchmarks" cmake --build --preset release -j $(JOBS) --target bench
	@$(STEP) "run benchmarks once" /usr/bin/python3 scripts/check-benchmarks.py -j $(JOBS) build/release

# Each suite as one process in order.
test-release: build-release
	@$(STEP) "suites release (in order)" bash scripts/run-suites.sh -j $(TEST_JOBS) --in-order-only build/release

# Each test alone in a process forked from its suite's binary once that has started (the same check
# as ctest's one start per test, without starting the binary and its libraries each time), the
# longest suites and tests of the last in-order run first. It costs a sixth of `make test`'s
# processor time on CI's two cores, so it is a target of its own: the shuffled asan pass of
# `make test` also fails a test that passes only after another, though only when its seed puts
# that test first.
test-alone: build-release
	@$(STEP) "tests alone release" bash scripts/run-suites.sh -j $(TEST_JOBS) --alone build/release

build-asan: deps
	@$(STEP) "configure asan" cmake --preset asan >/dev/null
	@$(STEP) "build asan" cmake --build --preset asan -j $(JOBS)

# Under the sanitizers every test runs in its suite's one shuffled process (the collector's checks
# on for the script and data suites), and every fuzz target replays its seed corpus.
test-asan: build-asan
	@$(STEP) "suites asan (shuffled)" bash scripts/run-suites.sh -j $(JOBS) --shuffled-only build/asan
	@$(STEP) "fuzz seeds asan" ctest --preset asan -j $(TEST_JOBS) -L fuzz

build-tsan: deps
	@$(STEP) "configure tsan" cmake --preset tsan >/dev/null
	@$(STEP) "build tsan" cmake --build --preset tsan -j $(JOBS)

test-tsan: build-tsan
	@$(STEP) "ctest tsan" ctest --preset tsan -j $(JOBS)

fuzz-build: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

# Long fuzzing runs with libFuzzer and coverage: FUZZ_SECONDS per target, new findings kept in
# build/fuzz/found/<name>. An input running a minute counts as a hang (libFuzzer's own limit is
# longer than a run); every target runs even when an earlier one finds something, and the status
# says whether any did.
fuzz: fuzz-build
	@failed=0; for t in build/fuzz/fuzz/*; do \
	  [ -x "$$t" ] || continue; n=$$(basename $$t); mkdir -p build/fuzz/found/$$n; \
	  echo "fuzzing $$n for $(FUZZ_SECONDS)s"; \
	  $$t -max_total_time=$(FUZZ_SECONDS) -timeout=60 -artifact_prefix=build/fuzz/found/$$n/ \
	    build/fuzz/found/$$n tests/fuzz/corpus/$$n || failed=1; \
	done; exit $$failed

clean:
	rm -rf build
