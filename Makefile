# make demo  - propagate the element sets in examples/ and print their states
# make test  - build, install into a local virtual environment, run the suite
# make bench - side-by-side speed against python-sgp4 and heyoka

PYTHON ?= python3
VENV   := .venv
PY     := $(VENV)/bin/python
STAMP  := $(VENV)/.deps-stamp
ASSETS := $(CURDIR)/assets
# The IERS data release that assets/time_constants.dat was generated from.
IERS_DATA_VERSION := 0.2026.12.7.0.34.41

.PHONY: demo test bench install clean

$(STAMP): pyproject.toml
	$(PYTHON) -m venv $(VENV)
	$(PY) -m pip install --quiet --upgrade pip
	$(PY) -m pip install --quiet "scikit-build-core>=0.9" cmake ninja
	$(PY) -m pip install --quiet pytest "sgp4>=2.23" "pyerfa>=2.0" numpy geographiclib hypothesis \
		"astropy-iers-data==$(IERS_DATA_VERSION)"
	touch $(STAMP)

install: $(STAMP)
	$(PY) -m pip install --quiet --no-build-isolation --no-deps --force-reinstall .

demo: install
	TEVRA_ASSET_DIRECTORY=$(ASSETS) $(PY) examples/demo.py

test: install
	TEVRA_ASSET_DIRECTORY=$(ASSETS) $(PY) -m pytest -q

BENCH_STAMP := $(VENV)/.bench-stamp

# The bench extra of pyproject.toml (heyoka), for the benchmark alone.
$(BENCH_STAMP): pyproject.toml $(STAMP)
	$(PY) -m pip install --quiet $$($(PY) -c "import tomllib; \
		print(' '.join(r for r in tomllib.load(open('pyproject.toml', 'rb'))['project']['optional-dependencies']['bench']))")
	touch $(BENCH_STAMP)

bench: install $(BENCH_STAMP)
	TEVRA_ASSET_DIRECTORY=$(ASSETS) $(PY) bench/run.py

clean:
	rm -rf build $(VENV)
