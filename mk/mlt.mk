# SPDX-License-Identifier: BSD-2-Clause
# The MLT module (mlt/), built as $(BUILD)/mlt/lib/mlt-7/libmltquorvel.so with
# its metadata in $(BUILD)/mlt/share/mlt-7/quorvel/.
#   make mlt-test   melt renders Y4M clips through -filter quorvel against the
#                   command (every setting, keyframes, 4:2:0 through yuv420p
#                   and the consumer's default format, packed 4:2:2, two
#                   filters in a chain, threads, renders on 1 to 8 render
#                   threads with keyframes and chains, the pool of contexts
#                   that serves them, instruction sets, choices by name,
#                   check boxes by word, refused texts and values, the note
#                   on progressive frames judged interlaced), RGBA and RGB
#                   pictures kept where the filter changes nothing, melt
#                   -query, the metadata, a new filter's properties, the
#                   Kdenlive and Shotcut descriptions and presets against
#                   the library's descriptor and presets, and MLT's image
#                   layouts against the library; part of `make test`. QV_OUTSIDE_LOG=FILE
#                   collects the retries of melt and ffmpeg runs.
# The packages are named for the machine's own architecture (NATIVE_ARCH).
MLT_BUILD_PACKAGES := $(addsuffix :$(NATIVE_ARCH),libmlt-dev)
MLT_TEST_PACKAGES := $(addsuffix :$(NATIVE_ARCH),melt libxml2-utils) ffmpeg

.PHONY: mlt-deps mlt-test-deps mlt-test
TEST_STEPS += mlt-test

build: mlt-deps
mlt-deps:
	@$(ENSURE) $(MLT_BUILD_PACKAGES)

mlt-test-deps:
	@$(ENSURE) $(MLT_TEST_PACKAGES)

# install-test queries the installed module with melt.
install-test: mlt-test-deps

mlt-test: build mlt-test-deps
	$(BUILD)/tests/mlt/quorvel_mlt_tests
