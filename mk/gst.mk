# SPDX-License-Identifier: BSD-2-Clause
# The GStreamer element `quorvel` (gst/), built as $(BUILD)/gst/libgstquorvel.so.
#   make gst-test   the element in real gst-launch-1.0 pipelines against the
#                   command (every format it takes, both ranges, default and
#                   changed settings, the scalar and the best instruction
#                   set, interlace=auto by the caps, the warning for
#                   progressive caps judged interlaced, a tee, decodebin on a
#                   VP9 file, refused caps, a failing frame, buffers and video
#                   metas that do not hold their frame), a GES timeline with
#                   the element as its effect (ges-launch-1.0), gst-inspect-1.0
#                   against the command's options and the library's settings'
#                   descriptor, settings changed while playing, frames side by
#                   side (order, flushing seeks, caps changes, latency, a live
#                   source); part of `make test`
#   make bench-gst  bench/gst_element_rate.sh: the element's frames a second
#                   against the command's on a noisy 1920x1080 clip, at one
#                   thread and all, in alternated rounds, with load and steal
#                   (GST_BASELINE=BUILD of another tree adds its element)
# The packages are named for the machine's own architecture (NATIVE_ARCH).
GST_BUILD_PACKAGES := $(addsuffix :$(NATIVE_ARCH),libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev)
GST_TEST_PACKAGES := $(addsuffix :$(NATIVE_ARCH),gstreamer1.0-tools gstreamer1.0-plugins-base \
                       gstreamer1.0-plugins-good) ges1.0-tools ffmpeg

.PHONY: gst-deps gst-test-deps gst-test bench-gst
TEST_STEPS += gst-test

build: gst-deps
gst-deps:
	@$(ENSURE) $(GST_BUILD_PACKAGES)

gst-test-deps:
	@$(ENSURE) $(GST_TEST_PACKAGES)

# install-test loads the installed plug-in with gst-inspect-1.0.
install-test: gst-test-deps

gst-test: build gst-test-deps
	$(BUILD)/tests/gst/quorvel_gst_tests

GST_BASELINE ?=
bench-gst: build gst-test-deps
	@$(ENSURE) $(addsuffix :$(NATIVE_ARCH),gstreamer1.0-plugins-bad)
	bench/gst_element_rate.sh $(BUILD) $(GST_BASELINE)
