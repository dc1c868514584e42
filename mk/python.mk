# SPDX-License-Identifier: BSD-2-Clause
# The Python module `import quorvel` (python/), a wheel over $(BUILD)'s
# static library: $(BUILD)/python/dist/quorvel-VERSION-*.whl.
#   make python        builds the wheel with Debian's interpreter, offline
#                      (python3 -m build --wheel --no-isolation); setup.py
#                      finds the build through QUORVEL_BUILD_DIR
#   make python-test   installs the wheel into a venv over Debian's modules
#                      ($(BUILD)/python/venv) and runs tests/python with
#                      pytest: every layout and depth against the command,
#                      PyAV frames and a decode-filter-encode round trip
#                      through ffmpeg, strides, bad arguments, threads, the
#                      descriptor against --help; part of `make test`
# `python3` on PATH may be another interpreter than Debian's, without its
# modules: PYTHON is Debian's own.
PYTHON ?= /usr/bin/python3
PYTHON_PACKAGES := python3-build python3-setuptools python3-wheel python3-venv pybind11-dev \
                   python3-numpy python3-av python3-pytest ffmpeg
PYTHON_DIR := $(abspath $(BUILD))/python

.PHONY: python python-deps python-test
TEST_STEPS += python-test

python-deps:
	@$(ENSURE) $(PYTHON_PACKAGES)

python: build python-deps
	rm -rf $(PYTHON_DIR)/dist
	cd python && QUORVEL_BUILD_DIR=$(abspath $(BUILD)) $(PYTHON) -m build --wheel --no-isolation \
	  --outdir $(PYTHON_DIR)/dist .

python-test: python
	rm -rf $(PYTHON_DIR)/venv
	$(PYTHON) -m venv --system-site-packages $(PYTHON_DIR)/venv
	$(PYTHON_DIR)/venv/bin/python -m pip install -q --no-index --no-deps $(PYTHON_DIR)/dist/quorvel-*.whl
	cd tests/python && QUORVEL_BUILD_DIR=$(abspath $(BUILD)) PYTHONDONTWRITEBYTECODE=1 \
	  $(PYTHON_DIR)/venv/bin/python -m pytest -p no:cacheprovider -q .
