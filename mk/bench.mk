# SPDX-License-Identifier: BSD-2-Clause
# Benchmarks of the fast path.
#   make bench          per level (scalar, sse2, avx2, avx512) at one thread:
#                       the weighted 5x5 row kernel (ns and cycles a pixel),
#                       the row conversions, each stage and whole frames at
#                       1920x1080 and 3840x2160, both modes, on a noisy and a
#                       flat frame; then frames on 1, 8 and all threads beside
#                       the machine's own scaling, with steal time
#                       (BENCH_ARGS passes Google Benchmark options, e.g.
#                       BENCH_ARGS=--benchmark_filter=1920x1080), then the
#                       command's sample conversions per layout, reference and
#                       fast (CONVERSION_BENCH_ARGS passes options to those),
#                       then the library: quorvel_filter_yc beside the module's
#                       frame, quorvel_filter with its conversions, and two
#                       streams at once against one (LIBRARY_BENCH_ARGS),
#                       then the command's frames a second at 1, 8 and all
#                       threads with the machine's steal time
#                       (bench/command_scaling.sh; COMMAND_BASELINE=PATH to
#                       another build's quorvel alternates the two and
#                       prints their ratio), then `make bench-memory`, then
#                       `make bench-hosts` (every host's throughput beside
#                       the command's), then `make bench-wine-threads`
#   make bench-memory   peak resident memory per frame pixel at 1920x1080,
#                       3840x2160 and 7680x4320 on one thread and on all: the
#                       library and the module's frames (MEMORY_BENCH_ARGS
#                       passes options to bench/memory_peak.cpp), then the
#                       command (bench/memory_peak.sh, MEMORY_BENCH_FRAMES
#                       frames a clip, default 8)
#   make bench-wine     the row kernels of every level in the 32-bit Windows
#                       build under Wine, ms per level and the ratios, then
#                       the module's frames on 1 .. all threads and the
#                       thread pool's cost of a job
#   make bench-wine-threads
#                       bench/wine_threads.sh: the module's frames by threads
#                       under Wine and natively, in alternated rounds, with
#                       the medians of their per-round ratios
#                       (WINE_BASELINE="NATIVE_BUILD WIN_BUILD" of another
#                       tree adds its builds and the ratios over them)
#   make bench-ffmpeg   bench/vs-ffmpeg.sh: the command against ffmpeg's
#                       bilateral and hqdn3d on a noisy 1920x1080 clip
#   make bench-mlt      bench/mlt_render.sh: melt renders with the MLT filter
#                       against the command on a noisy 1920x1080 clip, at one
#                       thread and at all (real_time=-N), beside melt alone,
#                       in alternated rounds (MLT_BASELINE=PATH to another
#                       build's libmltquorvel.so adds it and its ratio)
#   make bench-hosts    every host's benchmark: bench-gst (mk/gst.mk) and
#                       bench-mlt
BENCH_ARGS ?=
CONVERSION_BENCH_ARGS ?=
LIBRARY_BENCH_ARGS ?=
COMMAND_BASELINE ?=
WINE_BASELINE ?=
MEMORY_BENCH_ARGS ?=
MEMORY_BENCH_FRAMES ?= 8
MLT_BASELINE ?=

.PHONY: bench bench-ffmpeg bench-memory bench-wine bench-wine-threads
bench: build
	$(BUILD)/bench/quorvel_bench $(BENCH_ARGS)
	$(BUILD)/bench/quorvel_conversion_bench $(CONVERSION_BENCH_ARGS)
	$(BUILD)/bench/quorvel_library_bench $(LIBRARY_BENCH_ARGS)
	bench/command_scaling.sh $(BUILD) $(COMMAND_BASELINE)
	$(MAKE) --no-print-directory bench-memory
	$(MAKE) --no-print-directory bench-hosts
	$(MAKE) --no-print-directory bench-wine-threads

bench-memory: build
	$(BUILD)/bench/quorvel_memory_peak $(MEMORY_BENCH_ARGS)
	bench/memory_peak.sh $(BUILD) $(MEMORY_BENCH_FRAMES)

bench-ffmpeg: build
	bench/vs-ffmpeg.sh $(BUILD)

# Each host adds its benchmark as a prerequisite of bench-hosts.
.PHONY: bench-hosts bench-mlt
bench-hosts: bench-gst bench-mlt
bench-mlt: build mlt-test-deps
	bench/mlt_render.sh $(BUILD) $(MLT_BASELINE)

# The fast path in the 32-bit Windows build under Wine: every level this CPU
# has against the scalar kernels, whole frames against the reference stages.
.PHONY: speed-wine-test
TEST_STEPS += speed-wine-test
speed-wine-test: dll
	@$(ENSURE) $(WINE_PACKAGES)
	cd $(WIN_BUILD)/tests/speed/windows && ctest --output-on-failure

bench-wine: dll
	@$(ENSURE) $(WINE_PACKAGES)
	WINEPREFIX=$(abspath $(WIN_BUILD))/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
	  env -u DISPLAY -u WAYLAND_DISPLAY wine $(WIN_BUILD)/tests/speed/windows/quorvel_level_bench.exe

bench-wine-threads: build dll
	@$(ENSURE) $(WINE_PACKAGES)
	WINEPREFIX=$(abspath $(WIN_BUILD))/wineprefix bench/wine_threads.sh $(BUILD) $(WIN_BUILD) $(WINE_BASELINE)
