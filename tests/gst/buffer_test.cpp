// SPDX-License-Identifier: BSD-2-Clause
// Buffers that do not hold the frame their caps or video meta describe, as
// an application or a faulty element may push them: each stops the stream
// with the element's error, and nothing is read past the buffer or passed on
// unfiltered. A meta that describes a frame smaller than the caps' default
// size, or planes in separate memories, is legal and gives the command's
// frame.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/gst/gst_test_support.h"

namespace qvgst {
namespace {

// What came of one buffer pushed through appsrc ! quorvel ! appsink.
struct Outcome {
  std::string error;  // the element's error message, "" for none
  std::string debug;  // its details
  std::vector<std::string> frames;
  bool ended = false;  // EOS reached
};

Outcome Push(const std::string& caps, GstBuffer* buffer) {
  Outcome outcome;
  GError* parse_error = nullptr;
  GstElement* pipeline = gst_parse_launch(
      "appsrc name=src format=time ! quorvel name=q ! appsink name=sink sync=false "
      "wait-on-eos=false",
      &parse_error);
  if (!pipeline) {
    outcome.error = parse_error ? parse_error->message : "gst_parse_launch failed";
    g_clear_error(&parse_error);
    gst_buffer_unref(buffer);
    return outcome;
  }
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline), "q");
  GstCaps* c = gst_caps_from_string(caps.c_str());
  g_object_set(src, "caps", c, nullptr);
  gst_caps_unref(c);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
  if (!message) {
    outcome.error = "neither an error nor the end of the stream within 60 s";
  } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
    outcome.ended = true;
  } else {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    outcome.error = error->message;
    if (GST_MESSAGE_SRC(message) != GST_OBJECT(element))
      outcome.error = "from " + std::string(GST_MESSAGE_SRC_NAME(message)) + ": " + outcome.error;
    outcome.debug = debug ? debug : "";
    g_clear_error(&error);
    g_free(debug);
  }
  if (message) gst_message_unref(message);
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0)) {
    GstBuffer* out = gst_sample_get_buffer(sample);
    std::string bytes(gst_buffer_get_size(out), '\0');
    gst_buffer_extract(out, 0, bytes.data(), bytes.size());
    outcome.frames.push_back(bytes);
    gst_sample_unref(sample);
  }
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(element);
  gst_object_unref(sink);
  gst_object_unref(src);
  gst_object_unref(pipeline);
  return outcome;
}

constexpr char kRefusal[] = "A buffer does not hold the frame its caps or video meta describe";

// One buffer: its memories (sizes, in order), and the meta laid on it.
struct BufferCase {
  std::string name;
  GstVideoFormat format;
  std::vector<size_t> memories;  // sizes; the frame's planes are written where the meta puts them
  bool meta = true;
  std::vector<size_t> offset, stride;  // the meta's
  bool legal = false;
  GstVideoFormat meta_format = GST_VIDEO_FORMAT_UNKNOWN;  // UNKNOWN: the caps' own
  int meta_width = 0;                                     // 0: the caps' own
};

void PrintTo(const BufferCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr int kWidth = 37, kHeight = 23;

// I420 37x23 as GStreamer lays it out by default: strides 40, 20, 20,
// offsets 0, 920, 1160, 1400 bytes. Tight rows: 37, 19, 19 at 0, 851, 1079,
// 1307 bytes.
std::vector<BufferCase> Cases() {
  return {
      {"short_without_meta", GST_VIDEO_FORMAT_I420, {1399}, false, {}, {}},
      {"stride_past_the_end", GST_VIDEO_FORMAT_I420, {1400}, true, {0, 920, 1160}, {40, 20, 40}},
      {"stride_far_past_the_end",
       GST_VIDEO_FORMAT_I420,
       {1400},
       true,
       {0, 920, 1160},
       {1 << 24, 20, 20}},
      {"offset_past_the_end", GST_VIDEO_FORMAT_I420, {1400}, true, {0, 920, 1400}, {40, 20, 20}},
      {"last_row_one_byte_short",
       GST_VIDEO_FORMAT_I420,
       {1306},
       true,
       {0, 851, 1079},
       {37, 19, 19}},
      {"stride_shorter_than_a_row",
       GST_VIDEO_FORMAT_I420,
       {1400},
       true,
       {0, 920, 1160},
       {36, 20, 20}},
      {"plane_running_into_the_next_memory",
       GST_VIDEO_FORMAT_I420,
       {900, 500},
       true,
       {0, 920, 1160},
       {40, 20, 20}},
      {"meta_of_another_format",
       GST_VIDEO_FORMAT_I420,
       {1400},
       true,
       {0, 920, 1160},
       {40, 20, 20},
       false,
       GST_VIDEO_FORMAT_YV12},
      {"meta_narrower_than_the_caps",
       GST_VIDEO_FORMAT_I420,
       {1400},
       true,
       {0, 920, 1160},
       {40, 20, 20},
       false,
       GST_VIDEO_FORMAT_UNKNOWN,
       36},
      // The other kinds of plane: two planes, and one plane packed.
      {"NV12_chroma_stride_past_the_end", GST_VIDEO_FORMAT_NV12, {1400}, true, {0, 920}, {40, 60}},
      {"P010_10LE_short_without_meta", GST_VIDEO_FORMAT_P010_10LE, {1000}, false, {}, {}},
      {"YUY2_stride_past_the_end", GST_VIDEO_FORMAT_YUY2, {76 * 23}, true, {0}, {80}},
      {"RGBA_short_without_meta", GST_VIDEO_FORMAT_RGBA, {37 * 4 * 23 - 1}, false, {}, {}},
      // Legal buffers, smaller than the caps' default size or in pieces.
      {"tight_rows_smaller_than_the_caps_size",
       GST_VIDEO_FORMAT_I420,
       {1307},
       true,
       {0, 851, 1079},
       {37, 19, 19},
       true},
      {"planes_in_two_memories",
       GST_VIDEO_FORMAT_I420,
       {851, 456},
       true,
       {0, 851, 1079},
       {37, 19, 19},
       true},
      {"padded_rows", GST_VIDEO_FORMAT_I420, {3000}, true, {0, 1100, 1400}, {45, 25, 24}, true},
  };
}

class Buffers : public ::testing::TestWithParam<BufferCase> {};

TEST_P(Buffers, RefusedWithAnErrorOrFilteredAsTheCommandDoes) {
  const BufferCase& c = GetParam();
  const Clip clip = MakeClip(GST_VIDEO_FORMAT_I420, kWidth, kHeight, Range::kLimited, 1,
                             Content::kTextured, 0xb0f);
  const std::vector<PlaneShape> shapes = PlaneShapes(GST_VIDEO_FORMAT_I420, kWidth, kHeight);
  size_t total = 0;
  for (size_t size : c.memories) total += size;
  // The frame's bytes where the meta puts them, padding a pattern.
  RawLayout layout;
  layout.frame_size = total;
  layout.offset = c.offset;
  layout.stride = c.stride;
  std::string bytes(total, '\0');
  for (size_t i = 0; i < total; ++i) bytes[i] = char(0x5a ^ (i * 7));
  if (c.legal) bytes = RawFrames(clip, layout).substr(0, total);

  GstBuffer* buffer = gst_buffer_new();
  size_t at = 0;
  for (size_t size : c.memories) {
    void* copy = g_memdup2(bytes.data() + at, size);
    gst_buffer_append_memory(
        buffer, gst_memory_new_wrapped(GstMemoryFlags(0), copy, size, 0, size, copy, g_free));
    at += size;
  }
  if (c.meta) {
    gsize offset[GST_VIDEO_MAX_PLANES] = {};
    gint stride[GST_VIDEO_MAX_PLANES] = {};
    for (size_t p = 0; p < c.offset.size(); ++p) {
      offset[p] = c.offset[p];
      stride[p] = gint(c.stride[p]);
    }
    const GstVideoFormat meta_format =
        c.meta_format == GST_VIDEO_FORMAT_UNKNOWN ? c.format : c.meta_format;
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, meta_format,
                                   guint(c.meta_width ? c.meta_width : kWidth), kHeight,
                                   guint(c.offset.size()), offset, stride);
  }
  const std::string caps = std::string("video/x-raw,format=") +
                           gst_video_format_to_string(c.format) +
                           ",width=37,height=23,framerate=25/1,colorimetry=bt601";
  const Outcome outcome = Push(caps, buffer);
  if (!c.legal) {
    EXPECT_EQ(outcome.error, kRefusal) << outcome.debug;
    EXPECT_FALSE(outcome.debug.empty());
    EXPECT_TRUE(outcome.frames.empty()) << "a frame was passed on";
    return;
  }
  ASSERT_EQ(outcome.error, "") << outcome.debug;
  ASSERT_TRUE(outcome.ended);
  ASSERT_EQ(outcome.frames.size(), 1u);
  const std::vector<Frame> expected = CommandOutput(clip, {});
  ASSERT_TRUE(LumaDiffers(expected, clip.frames)) << "the command left the frame unchanged";
  EXPECT_EQ(CompareRaw(outcome.frames[0], layout, shapes, expected, bytes), "");
}

INSTANTIATE_TEST_SUITE_P(Crafted, Buffers, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qvgst
