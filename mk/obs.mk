# SPDX-License-Identifier: BSD-2-Clause
# The OBS Studio filter (obs/), built as $(BUILD)/obs/quorvel-obs.so beside
# its data folder $(BUILD)/obs/data (locale/en-US.ini).
#   make obs-test    a host of the tests' own over real libobs under Xvfb
#                    loads the module and pushes frames through an
#                    asynchronous source: every format the library takes, both
#                    ranges, settings and presets changed between frames, two
#                    sources at once, alpha and HDR frames passed through
#                    with one log line each, the properties and the locale
#                    file against the library's descriptor; a format whose
#                    layout the library does not take yet is skipped by name.
#                    When libobs cannot start a display the step says so and
#                    is skipped, not passed. Part of `make test`
#   make bench-obs   one 1920x1080 frame through the library at 2, 4 and all
#                    threads, I420 and NV12: the filter's default threads
# The packages are named for the machine's own architecture (NATIVE_ARCH).
OBS_BUILD_PACKAGES := $(addsuffix :$(NATIVE_ARCH),libobs-dev libx11-dev)
OBS_TEST_PACKAGES := $(addsuffix :$(NATIVE_ARCH),obs-studio) xvfb xauth

.PHONY: obs-deps obs-test-deps obs-test bench-obs
TEST_STEPS += obs-test

build: obs-deps
obs-deps:
	@$(ENSURE) $(OBS_BUILD_PACKAGES)

obs-test-deps:
	@$(ENSURE) $(OBS_TEST_PACKAGES)

obs-test: build obs-test-deps
	@status=0; $(BUILD)/tests/obs/quorvel_obs_tests || status=$$?; \
	if [ $$status -eq 77 ]; then \
	  echo "obs-test: SKIPPED (not passed): libobs cannot start a display on this machine"; \
	elif [ $$status -ne 0 ]; then exit $$status; fi

bench-obs: build
	$(BUILD)/bench/quorvel_frame_threads_bench --benchmark_repetitions=5 \
	  --benchmark_report_aggregates_only=true
