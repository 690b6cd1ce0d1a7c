# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 300
GAME ?=

.PHONY: all deps run test check-floors bench build-release test-release test-asan test-tsan fuzz-seeds fuzz clean

all: build-release

deps:
	@bash scripts/install-deps.sh

build-release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

# The demo package that `make run` plays when GAME names no other, built from examples/hello/.
HELLO_PACKAGE := build/hello/data.win

# Builds the engine and plays a game: the demo package (head-less) unless GAME names another.
run: build-release
ifeq ($(GAME),)
	@mkdir -p $(dir $(HELLO_PACKAGE))
	@./build/release/kestle-pack examples/hello/hello.kpk -o $(HELLO_PACKAGE)
	@./build/release/kestle -game $(HELLO_PACKAGE) -headless
else
	@./build/release/kestle -game $(GAME)
endif

# The benchmark programs, into build/release/bench/.
bench: build-release
	@cmake --build --preset release -j $(JOBS) --target bench

# Every test: the floors check, release and asan in full, the threads suites under tsan, each fuzz
# target over its seeds; the benchmark programs are built too, so that none stops compiling unseen.
test: check-floors test-release bench test-asan test-tsan fuzz-seeds
	@echo "make test: all passed"

# No include may run up the floors (docs/architecture.md).
check-floors:
	@/usr/bin/python3 .ci/check-floors

# Each suite also runs as one process, in order and shuffled (the seed is printed), so that no test
# relies on a fresh process or on the tests before it.
test-release: build-release
	@ctest --preset release -j $(JOBS)
	@bash scripts/run-suites.sh build/release

test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)
	@bash scripts/run-suites.sh build/asan

test-tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)
	@ctest --preset tsan -j $(JOBS)

fuzz-build: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

# Each fuzz target runs once over every input of its seed corpus.
fuzz-seeds: fuzz-build
	@set -e; for t in build/fuzz/fuzz/*; do \
	  [ -x "$$t" ] || continue; n=$$(basename $$t); \
	  echo "fuzz seeds: $$n"; \
	  $$t -runs=0 tests/fuzz/corpus/$$n >/dev/null 2>build/fuzz/$$n.log || { cat build/fuzz/$$n.log; exit 1; }; \
	done

# Long fuzzing runs: FUZZ_SECONDS per target, new findings kept in build/fuzz/found/<name>.
fuzz: fuzz-build
	@set -e; for t in build/fuzz/fuzz/*; do \
	  [ -x "$$t" ] || continue; n=$$(basename $$t); mkdir -p build/fuzz/found/$$n; \
	  echo "fuzzing $$n for $(FUZZ_SECONDS)s"; \
	  $$t -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build/fuzz/found/$$n/ build/fuzz/found/$$n tests/fuzz/corpus/$$n; \
	done

clean:
	rm -rf build
