# make demo  - propagate the element sets in examples/ and print their states
# make test  - build, install into a local virtual environment (GoogleTest too,
#              when it is missing), run the suite
# make bench - side-by-side speed against python-sgp4 and heyoka
# make fuzz SECONDS=60 [FUZZ=name ...] [JOBS=n] - build the libFuzzer harnesses of
#              tests/fuzz in build/fuzz (clang, ASan, UBSan) and run each for
#              SECONDS; findings land in build/fuzz/findings

PYTHON ?= python3
VENV   := .venv
PY     := $(VENV)/bin/python
BUILD_STAMP := $(VENV)/.build-deps-stamp
TEST_STAMP  := $(VENV)/.test-deps-stamp
ASSETS := $(CURDIR)/assets
# The IERS data release that assets/time_constants.dat was generated from.
IERS_DATA_VERSION := 0.2026.12.7.0.34.41
# The package build, with cmake's and ninja's progress shown (-v).
PIP_BUILD := $(PY) -m pip install -v --no-build-isolation --no-deps --force-reinstall

SECONDS ?= 60
FUZZ    ?=
# Jobs of the fuzz build (CMAKE_BUILD_PARALLEL_LEVEL, as cmake --build reads it, or 4).
JOBS    ?= $(or $(CMAKE_BUILD_PARALLEL_LEVEL),4)

.PHONY: demo test bench install install-dev clean fuzz gtest

# What building the package needs: the demo needs nothing more.
$(BUILD_STAMP):
	$(PYTHON) -m venv $(VENV)
	$(PY) -m pip install --quiet --upgrade pip
	$(PY) -m pip install --quiet "scikit-build-core>=0.9" cmake ninja
	touch $(BUILD_STAMP)

# The test tools (the examples' matplotlib too: the suite runs the examples;
# mypy checks the type stub; Skyfield for the recipes of docs/ that use it).
$(TEST_STAMP): pyproject.toml $(BUILD_STAMP)
	$(PY) -m pip install --quiet pytest "sgp4>=2.23" "pyerfa>=2.0" numpy scipy geographiclib hypothesis \
		"astropy-iers-data==$(IERS_DATA_VERSION)" "matplotlib>=3.5" "mypy>=1.10" "skyfield>=1.45"
	touch $(TEST_STAMP)

# GoogleTest for the native test programs, from the system's packages when it
# is missing and can be had (apt-get, as root or through sudo without a
# password); without it the build leaves them out and the suite skips them.
# Each case says so in one line; a failed apt-get shows its last lines.
GTEST_HEADER := /usr/include/gtest/gtest.h
GTEST_SKIPPED := the native test programs (GoogleTest) will not be built and their tests are skipped
gtest:
	@if [ -f $(GTEST_HEADER) ]; then exit 0; fi; \
	if ! command -v apt-get >/dev/null 2>&1; then \
	  echo "GoogleTest missing ($(GTEST_HEADER)) and no apt-get to install it: $(GTEST_SKIPPED)" >&2; exit 0; fi; \
	if [ "$$(id -u)" = 0 ]; then sudo=; elif sudo -n true 2>/dev/null; then sudo="sudo -n"; \
	else echo "GoogleTest missing and apt-get needs root (or sudo without a password): $(GTEST_SKIPPED)" >&2; exit 0; fi; \
	echo "Installing GoogleTest for the native tests: $${sudo:+sudo }apt-get update, then apt-get install libgtest-dev"; \
	log=$$(mktemp); \
	if ! ($$sudo apt-get update -qq && $$sudo apt-get install -y -qq libgtest-dev) >"$$log" 2>&1; then \
	  echo "GoogleTest could not be installed (apt-get failed, its last lines follow): $(GTEST_SKIPPED)" >&2; \
	  tail -n 5 "$$log" | sed 's/^/  apt-get: /' >&2; \
	fi; \
	rm -f "$$log"

# The package as a user gets it.
install: $(BUILD_STAMP)
	$(PIP_BUILD) -C cmake.define.WENDREL_BUILD_TESTS=OFF .

# The package, the GoogleTest binaries of C++ internals and the native bench.
install-dev: $(TEST_STAMP) gtest
	$(PIP_BUILD) -C cmake.define.WENDREL_BUILD_TESTS=ON .

demo: install
	$(PY) examples/demo.py

test: install-dev
	TEVRA_ASSET_DIRECTORY=$(ASSETS) $(PY) -m pytest

BENCH_STAMP := $(VENV)/.bench-stamp

# The bench extra of pyproject.toml (heyoka), for the benchmark alone.
$(BENCH_STAMP): pyproject.toml $(TEST_STAMP)
	$(PY) -m pip install --quiet $$($(PY) -c "import re; \
		extra = re.search(r'^bench = \[(.*?)\]', open('pyproject.toml').read(), re.M | re.S).group(1); \
		print(' '.join(re.findall(r'\"([^\"]+)\"', extra)))")
	touch $(BENCH_STAMP)

bench: install-dev $(BENCH_STAMP)
	TEVRA_ASSET_DIRECTORY=$(ASSETS) $(PY) bench/run.py

fuzz: $(TEST_STAMP)
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DWENDREL_FUZZ=ON -DPython_EXECUTABLE=$(CURDIR)/$(PY)
	cmake --build build/fuzz -j $(JOBS) --target fuzz_all
	$(PY) tests/fuzz/run.py --seconds $(SECONDS) --build build/fuzz $(FUZZ)

clean:
	rm -rf build $(VENV)
