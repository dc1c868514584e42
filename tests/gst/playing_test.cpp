// SPDX-License-Identifier: BSD-2-Clause
// Settings changed while the pipeline plays: an application thread sets the
// element's properties between frames that the streaming thread filters, and
// each frame must be the command's for the settings in force when it came.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/gst/gst_test_support.h"

namespace qvgst {
namespace {

// appsrc ! quorvel ! appsink, playing, frames pushed and pulled one by one.
class PlayingPipeline {
 public:
  // Builds the pipeline and gives appsrc its caps while everything is still stopped, so they are
  // in place before the first buffer. A failed parse throws, and the test that made the object
  // fails with GStreamer's message.
  explicit PlayingPipeline(const std::string& caps) {
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(
        "appsrc name=src format=time ! quorvel name=q ! appsink name=sink sync=false", &error);
    if (!pipeline_) {
      const std::string message = error ? error->message : "unknown error";
      g_clear_error(&error);
      throw std::runtime_error("gst_parse_launch: " + message);
    }
    src_ = gst_bin_get_by_name(GST_BIN(pipeline_), "src");
    sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
    element_ = gst_bin_get_by_name(GST_BIN(pipeline_), "q");
    GstCaps* c = gst_caps_from_string(caps.c_str());
    g_object_set(src_, "caps", c, nullptr);
    // appsrc holds its own reference to the caps by now, so the one made here is dropped.
    gst_caps_unref(c);
  }
  ~PlayingPipeline() {
    // Going to NULL stops the streaming thread first; an element must not be disposed of while it
    // is still playing.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(element_);
    gst_object_unref(sink_);
    gst_object_unref(src_);
    gst_object_unref(pipeline_);
  }
  GstElement* element() const { return element_; }

  bool Play() {
    // The sink has no buffer yet, so the usual answer is GST_STATE_CHANGE_ASYNC rather than
    // success; only an outright failure counts as not started.
    return gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  }

  // Pushes one frame with `flags` and waits for the element's result; "" on
  // a timeout.
  std::string Filter(const std::string& bytes, GstBufferFlags flags = GstBufferFlags(0)) {
    GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
    GST_BUFFER_FLAG_SET(buffer, flags);
    // The push takes over the buffer whatever it returns, so nothing is unreffed here.
    if (gst_app_src_push_buffer(GST_APP_SRC(src_), buffer) != GST_FLOW_OK) return "";
    // One pull follows each push, so the element has finished this frame before the caller changes
    // a property for the next one.
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 20 * GST_SECOND);
    if (!sample) return "";
    GstBuffer* out = gst_sample_get_buffer(sample);
    std::string result(gst_buffer_get_size(out), '\0');
    // The buffer belongs to the sample, so its bytes are copied out before the sample is released.
    gst_buffer_extract(out, 0, result.data(), result.size());
    gst_sample_unref(sample);
    return result;
  }

 private:
  GstElement* pipeline_ = nullptr;
  GstElement *src_ = nullptr, *sink_ = nullptr, *element_ = nullptr;
};

// Sets each property through the type the element registered it with, because the settings hold
// plain numbers. An unknown name fails the test, but the ASSERT returns only from this function:
// the settings after it are not applied and the caller goes on.
void Apply(GstElement* element, const Settings& settings) {
  for (const auto& [name, value] : settings) {
    GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name.c_str());
    ASSERT_NE(property, nullptr) << name;
    if (G_PARAM_SPEC_VALUE_TYPE(property) == G_TYPE_BOOLEAN) {
      g_object_set(element, name.c_str(), gboolean(value != 0), nullptr);
    } else {
      g_object_set(element, name.c_str(), gint(value), nullptr);
    }
  }
}

// Reads a boolean back as 0 or 1 so that it compares directly with the number in a Settings entry.
// The property must exist; the callers read only names they have just set.
int Read(GstElement* element, const std::string& name) {
  GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name.c_str());
  if (G_PARAM_SPEC_VALUE_TYPE(property) == G_TYPE_BOOLEAN) {
    gboolean b;
    g_object_get(element, name.c_str(), &b, nullptr);
    return b ? 1 : 0;
  }
  gint i;
  g_object_get(element, name.c_str(), &i, nullptr);
  return i;
}

TEST(Playing, ASettingChangedTakesEffectFromTheNextFrame) {
  const Clip clip =
      MakeClip(GST_VIDEO_FORMAT_Y444_10LE, 45, 28, Range::kFull, 5, Content::kTextured, 0x91a);
  // The settings in force for each frame; each set is the previous one plus
  // the changes made just before that frame.
  const std::vector<Settings> changes = {
      {{"blur-threshold", 20}},
      {},
      {{"blur-threshold", 90}, {"blur-mode2", 0}},
      {{"show-strength", 1}},
      {{"show-strength", 0}, {"low-diff-range", 2}, {"threads", 2}},
  };
  // Frame 1 changes nothing and so still runs with blur-threshold 20; frame 3 adds show-strength 1
  // to the threshold of 90 and blur-mode2 0 that came with frame 2.
  const std::vector<Settings> in_force = SettingsInForce(changes);
  std::vector<Frame> expected;
  for (size_t f = 0; f < clip.frames.size(); ++f) {
    // The command takes one group of settings for a whole run, so it filters the full clip once
    // for each frame and only frame f of that run is kept.
    expected.push_back(CommandOutput(clip, in_force[f])[f]);
  }
  // Each change must show in the frames, or the test could not see it ignored.
  for (size_t f = 1; f < expected.size(); ++f) {
    // The same input frame is compared under the old and the new settings, so any difference comes
    // from the change. Frame 1 has no change and is passed over, since its two results would be
    // equal.
    if (!changes[f].empty()) {
      ASSERT_NE(CompareFrames({CommandOutput(clip, in_force[f - 1])[f]}, {expected[f]}), "")
          << "the change before frame " << f << " makes no difference";
    }
  }

  const RawLayout layout = DefaultLayout(clip.format, clip.width, clip.height);
  const auto shapes = PlaneShapes(clip.format, clip.width, clip.height);
  // The caps repeat by hand the format, size and colour range given to MakeClip above; the two
  // must be changed together.
  PlayingPipeline p(
      "video/x-raw,format=Y444_10LE,width=45,height=28,framerate=25/1,"
      "colorimetry=1:4:0:0");
  Apply(p.element(), changes[0]);
  ASSERT_TRUE(p.Play());
  for (size_t f = 0; f < clip.frames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    // The settings of frame 0 were applied before the pipeline started; the later ones arrive
    // while it plays.
    if (f > 0) Apply(p.element(), changes[f]);
    for (const auto& [name, value] : changes[f]) EXPECT_EQ(Read(p.element(), name), value) << name;
    Clip one = clip;
    // RawFrames then lays out a single frame, the contents of one buffer.
    one.frames = {clip.frames[f]};
    const std::string input = RawFrames(one, layout);
    const std::string output = p.Filter(input);
    ASSERT_FALSE(output.empty()) << "no frame came out";
    EXPECT_EQ(CompareRaw(output, layout, shapes, {expected[f]}, input), "");
  }
}

// interlace=auto on a mixed stream: each buffer's interlaced flag turns the
// interlace stage on or off, as each FRAME's I parameter does for the
// command's --interlace=auto.
TEST(Playing, InterlaceAutoFollowsEachBuffersFlag) {
  Clip clip = MakeClip(GST_VIDEO_FORMAT_I420, 96, 64, Range::kLimited, 5, Content::kCombed, 0x51a7);
  // The combed frames (0, 2, 4) flagged both ways.
  clip.frame_interlaced = {true, false, false, true, true};
  const Settings combs = {{"interlace-count", 5}, {"interlace-level", 30}};
  Settings automatic = combs, off = combs, on = combs;
  automatic.emplace_back("interlace", kInterlaceAuto);
  off.emplace_back("interlace", 0);
  on.emplace_back("interlace", 1);
  const std::vector<Frame> expected = CommandOutput(clip, automatic);
  const std::vector<Frame> off_frames = CommandOutput(clip, off),
                           on_frames = CommandOutput(clip, on);
  ASSERT_EQ(expected.size(), clip.frames.size());
  // Only the even frames are combed, so only they can show whether the interlace stage ran. Frames
  // 0 and 4 are flagged and must match the run with the stage on; frame 2 is combed but not
  // flagged and must match the run with it off.
  for (size_t f = 0; f < clip.frames.size(); f += 2) {
    ASSERT_NE(CompareFrames({off_frames[f]}, {on_frames[f]}), "") << "frame " << f;
    EXPECT_EQ(
        CompareFrames({expected[f]}, {clip.frame_interlaced[f] ? on_frames[f] : off_frames[f]}), "")
        << "the command's --interlace=auto, frame " << f;
  }

  const RawLayout layout = DefaultLayout(clip.format, clip.width, clip.height);
  const auto shapes = PlaneShapes(clip.format, clip.width, clip.height);
  // With interlace-mode=mixed the caps leave the question open and each buffer's flag answers it.
  PlayingPipeline p(
      "video/x-raw,format=I420,width=96,height=64,framerate=25/1,interlace-mode=mixed,"
      "colorimetry=bt601");
  g_object_set(p.element(), "interlace", gint(kInterlaceAuto), nullptr);
  EXPECT_EQ(Read(p.element(), "interlace"), kInterlaceAuto);
  ASSERT_TRUE(p.Play());
  for (size_t f = 0; f < clip.frames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    Clip one = clip;
    one.frames = {clip.frames[f]};
    const std::string input = RawFrames(one, layout);
    const std::string output =
        p.Filter(input, clip.frame_interlaced[f] ? GstBufferFlags(GST_VIDEO_BUFFER_FLAG_INTERLACED)
                                                 : GstBufferFlags(0));
    ASSERT_FALSE(output.empty()) << "no frame came out";
    EXPECT_EQ(CompareRaw(output, layout, shapes, {expected[f]}, input), "");
  }
}

// In-process, too, the element is this build's.
TEST(Playing, TheElementIsThisBuilds) {
  GstElementFactory* factory = gst_element_factory_find("quorvel");
  ASSERT_NE(factory, nullptr);
  GstPlugin* plugin = gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(factory));
  ASSERT_NE(plugin, nullptr);
  // An installed copy of the plug-in could otherwise be the one the tests in this process load.
  // The file name belongs to the plug-in, so it is compared before the reference goes.
  EXPECT_STREQ(gst_plugin_get_filename(plugin), QV_GST_PLUGIN_FILE);
  gst_object_unref(plugin);
  gst_object_unref(factory);
}

}  // namespace
}  // namespace qvgst
