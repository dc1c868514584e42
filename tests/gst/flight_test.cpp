// SPDX-License-Identifier: BSD-2-Clause
// Frames side by side: the element filters several frames at once on several
// contexts, and must still pass every frame on in order with the command's
// bytes at any thread count, with the settings it entered with, through the
// end of the stream, a flushing seek and a change of caps; report the
// latency it adds; and run a live source without losing a frame.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gst/flight_plan.h"
#include "tests/gst/gst_test_support.h"

namespace qvgst {
namespace {

constexpr GstClockTime kFrame = GST_SECOND / 25;  // RawVideoParse's and the caps' rate

// ---------------------------------------------------------------------------
// The plan: the command's split of threads over contexts, bounded by memory.

struct PlanCase {
  int threads, width, height;
  std::vector<int> spread;
};

TEST(FlightPlan, SplitsThreadsAsTheCommandDoes) {
  const int cores = int(std::thread::hardware_concurrency());
  const std::vector<PlanCase> cases = {
      {1, 1920, 1080, {1}},
      {2, 1920, 1080, {1, 1}},
      {3, 1920, 1080, {1, 1, 1}},
      {4, 1920, 1080, {1, 1, 1, 1}},
      {8, 1920, 1080, {2, 2, 2, 2}},
      {15, 1920, 1080, {4, 4, 4, 3}},
      {16, 1920, 1080, {4, 4, 4, 4}},
      {17, 1920, 1080, {4, 4, 3, 3, 3}},
      {64, 64, 64, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
      {1000, 64, 64, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},  // 64 at most
      // Large frames: the contexts beyond the first hold 256 MB at most.
      {15, 3840, 2160, {5, 5, 5}},
      {15, 7680, 4320, {15}},
      {2, 7680, 4320, {2}},
  };
  for (const PlanCase& c : cases) {
    const uint64_t bytes = uint64_t(c.width) * uint64_t(c.height) * 3 / 2;
    EXPECT_EQ(quorvel_gst::PlanContexts(c.threads, c.width, c.height, bytes), c.spread)
        << c.threads << " threads, " << c.width << "x" << c.height;
  }
  // 0 is one thread a processor.
  EXPECT_EQ(quorvel_gst::PlanContexts(0, 1920, 1080, 1920 * 1080 * 3 / 2),
            quorvel_gst::PlanContexts(cores, 1920, 1080, 1920 * 1080 * 3 / 2));
}

TEST(FlightPlan, LiveFramesAreWhatTheLatencyLeavesRoomFor) {
  const GstClockTime ms = GST_MSECOND, none = GST_CLOCK_TIME_NONE;
  struct Case {
    GstClockTime configured, upstream, frame;
    int most, frames;
  } const cases[] = {
      {200 * ms, 40 * ms, 40 * ms, 6, 4},  // 160 ms after upstream: four frames
      {200 * ms, 40 * ms, 40 * ms, 3, 3},  // no more than the contexts
      {79 * ms, 0, 40 * ms, 4, 1},         // part of a frame counts for none
      {30 * ms, 40 * ms, 40 * ms, 4, 1},   // less than upstream's own: still one
      {none, 0, 40 * ms, 4, 1},            // no latency chosen yet
      {200 * ms, 0, none, 4, 1},           // unknown frame rate
      {200 * ms, none, 40 * ms, 4, 4},     // upstream says nothing: all of it ours
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quorvel_gst::LiveFrames(c.configured, c.upstream, c.frame, c.most), c.frames)
        << c.configured << " ns, upstream " << c.upstream << " ns, frame " << c.frame
        << " ns, most " << c.most;
  }
}

// ---------------------------------------------------------------------------
// gst-launch-1.0: many frames at several thread counts.

TEST(Flight, FramesLeaveInOrderWithTheCommandsBytesAtEveryThreadCount) {
  const Clip clip =
      MakeClip(GST_VIDEO_FORMAT_I420, 320, 184, Range::kLimited, 24, Content::kTextured, 0xf1a);
  const RawLayout layout = DefaultLayout(clip.format, clip.width, clip.height);
  const auto shapes = PlaneShapes(clip.format, clip.width, clip.height);
  TempDir dir;
  const std::string input = RawFrames(clip, layout);
  WriteFile(dir / "in.raw", input);
  for (const int threads : {1, 2, 4, 15}) {
    SCOPED_TRACE("threads=" + std::to_string(threads));
    const Settings settings = {{"threads", threads}, {"blur-threshold", 70}};
    const std::vector<Frame> expected = CommandOutput(clip, settings);
    ASSERT_EQ(expected.size(), clip.frames.size());
    ASSERT_TRUE(LumaDiffers(expected, clip.frames));
    // Frames out of order would show: no two frames of the clip are alike.
    ASSERT_NE(expected[0][0], expected[1][0]);
    const ProcessResult r = GstLaunch(
        "filesrc location='" + (dir / "in.raw") + "' ! " + RawVideoParse(clip) + " ! quorvel" +
        ElementProperties(settings) + " ! filesink location='" + (dir / "out.raw") + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(CompareRaw(ReadFile(dir / "out.raw"), layout, shapes, expected, input), "");
  }
}

// ---------------------------------------------------------------------------
// In-process pipelines.

struct Sample {
  std::string bytes;
  int width = 0, height = 0;
  GstClockTime pts = GST_CLOCK_TIME_NONE, duration = GST_CLOCK_TIME_NONE;
  guint64 offset = GST_BUFFER_OFFSET_NONE;
  bool discont = false;
  GstClockTime reference = GST_CLOCK_TIME_NONE;  // a reference timestamp meta's
};

Sample TakeSample(GstSample* sample) {
  Sample s;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  s.bytes.resize(gst_buffer_get_size(buffer));
  gst_buffer_extract(buffer, 0, s.bytes.data(), s.bytes.size());
  const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
  gst_structure_get_int(caps, "width", &s.width);
  gst_structure_get_int(caps, "height", &s.height);
  s.pts = GST_BUFFER_PTS(buffer);
  s.duration = GST_BUFFER_DURATION(buffer);
  s.offset = GST_BUFFER_OFFSET(buffer);
  s.discont = GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  if (GstReferenceTimestampMeta* meta = gst_buffer_get_reference_timestamp_meta(buffer, nullptr))
    s.reference = meta->timestamp;
  gst_sample_unref(sample);
  return s;
}

// A pipeline from a launch line, its elements by name, torn down at the end.
class Launched {
 public:
  explicit Launched(const std::string& line) {
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(line.c_str(), &error);
    if (!pipeline_) {
      const std::string message = error ? error->message : "unknown error";
      g_clear_error(&error);
      throw std::runtime_error("gst_parse_launch: " + message);
    }
  }
  ~Launched() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    for (GstElement* e : named_) gst_object_unref(e);
    gst_object_unref(pipeline_);
  }
  Launched(const Launched&) = delete;
  Launched& operator=(const Launched&) = delete;

  GstElement* pipeline() const { return pipeline_; }
  GstElement* operator[](const char* name) {
    GstElement* e = gst_bin_get_by_name(GST_BIN(pipeline_), name);
    if (!e) throw std::runtime_error(std::string("no element ") + name);
    named_.push_back(e);
    return e;
  }
  bool Play() {
    return gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  }

  // The pipeline's first error, "" for none; latency messages are answered
  // as an application does, by recalculating the pipeline's latency.
  std::string Messages() {
    GstBus* bus = gst_element_get_bus(pipeline_);
    std::string error;
    while (GstMessage* m =
               gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_LATENCY))) {
      if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_LATENCY) {
        gst_bin_recalculate_latency(GST_BIN(pipeline_));
      } else if (error.empty()) {
        GError* e = nullptr;
        gst_message_parse_error(m, &e, nullptr);
        error = e ? e->message : "error";
        g_clear_error(&e);
      }
      gst_message_unref(m);
    }
    gst_object_unref(bus);
    errors_ += error;
    return errors_;
  }

  // Samples until the end of the stream (or `most` of them); the stream
  // must end within the time limit.
  std::vector<Sample> Pull(GstElement* sink, size_t most = size_t(-1)) {
    std::vector<Sample> samples;
    while (samples.size() < most) {
      GstSample* sample = nullptr;
      for (int waited = 0; !sample && waited < 600; ++waited) {
        if (!Messages().empty()) return samples;
        if (gst_app_sink_is_eos(GST_APP_SINK(sink))) return samples;
        sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_SECOND / 10);
      }
      if (!sample) {
        errors_ += "no sample and no end of the stream within 60 s";
        return samples;
      }
      samples.push_back(TakeSample(sample));
    }
    return samples;
  }

 private:
  GstElement* pipeline_ = nullptr;
  std::vector<GstElement*> named_;
  std::string errors_;
};

std::string CapsOf(const Clip& clip, const std::string& more = "") {
  return "video/x-raw,format=" + std::string(gst_video_format_to_string(clip.format)) +
         ",width=" + std::to_string(clip.width) + ",height=" + std::to_string(clip.height) +
         ",framerate=25/1,colorimetry=bt601" + more;
}

// Pushes every frame of `clip` through appsrc with its timestamps, offset
// and a reference timestamp meta, frame `first` onwards numbered from there.
void PushAll(GstElement* src, const Clip& clip, size_t first = 0) {
  const RawLayout layout = DefaultLayout(clip.format, clip.width, clip.height);
  for (size_t f = 0; f < clip.frames.size(); ++f) {
    Clip one = clip;
    one.frames = {clip.frames[f]};
    const std::string bytes = RawFrames(one, layout);
    GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
    const size_t n = first + f;
    GST_BUFFER_PTS(buffer) = n * kFrame;
    GST_BUFFER_DURATION(buffer) = kFrame;
    GST_BUFFER_OFFSET(buffer) = n;
    if (n == 0) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    static GstCaps* const reference = gst_caps_from_string("timestamp/x-quorvel-test");
    gst_buffer_add_reference_timestamp_meta(buffer, reference, 1000 + n, GST_CLOCK_TIME_NONE);
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(src), buffer), GST_FLOW_OK) << "frame " << n;
  }
}

// Each sample is the frame the command gives, with the timestamps, offset,
// flag and meta the frame went in with.
void ExpectFrames(const std::vector<Sample>& samples, size_t first, const Clip& clip,
                  const std::vector<Frame>& expected) {
  const RawLayout layout = DefaultLayout(clip.format, clip.width, clip.height);
  const auto shapes = PlaneShapes(clip.format, clip.width, clip.height);
  ASSERT_EQ(expected.size(), samples.size());
  for (size_t f = 0; f < samples.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(first + f));
    const Sample& s = samples[f];
    EXPECT_EQ(s.width, clip.width);
    EXPECT_EQ(s.height, clip.height);
    EXPECT_EQ(s.pts, (first + f) * kFrame);
    EXPECT_EQ(s.duration, kFrame);
    EXPECT_EQ(s.offset, first + f);
    EXPECT_EQ(s.discont, first + f == 0);
    EXPECT_EQ(s.reference, 1000 + first + f);
    EXPECT_EQ(CompareRaw(s.bytes, layout, shapes, {expected[f]}, ""), "");
  }
}

constexpr char kAppPipeline[] =
    "appsrc name=src format=time ! quorvel name=q ! appsink name=sink sync=false";

// Settings changed as each frame enters the element, while the frames before
// it are still in flight: each frame is the command's for the settings in
// force when it entered, whatever is changed after, however many threads.
TEST(Flight, ASettingChangedAppliesFromTheNextFrameToEnter) {
  const Clip clip =
      MakeClip(GST_VIDEO_FORMAT_I420, 256, 160, Range::kLimited, 9, Content::kTextured, 0x5e7);
  // The changes made just before each frame enters (frame 0's at the start).
  const std::vector<Settings> changes = {
      {{"threads", 15}, {"blur-threshold", 20}},
      {},
      {{"blur-threshold", 90}},
      {{"blur-mode2", 0}},
      {},
      {{"threads", 2}, {"show-strength", 1}},
      {{"show-strength", 0}, {"low-diff-range", 2}},
      {{"threads", 15}},
      {{"blur-threshold", 40}, {"blur-mode2", 1}},
  };
  const std::vector<Settings> in_force = SettingsInForce(changes);
  std::vector<Frame> expected;
  for (size_t f = 0; f < clip.frames.size(); ++f)
    expected.push_back(CommandOutput(clip, in_force[f])[f]);
  for (size_t f = 1; f < expected.size(); ++f) {
    const bool only_threads =
        changes[f].size() == 1 && changes[f][0].first == "threads";  // the same bytes
    if (!changes[f].empty() && !only_threads) {
      ASSERT_NE(CompareFrames({CommandOutput(clip, in_force[f - 1])[f]}, {expected[f]}), "")
          << "the change before frame " << f << " makes no difference";
    }
  }

  Launched p(kAppPipeline);
  GstElement *src = p["src"], *element = p["q"], *sink = p["sink"];
  GstCaps* caps = gst_caps_from_string(CapsOf(clip).c_str());
  g_object_set(src, "caps", caps, nullptr);
  gst_caps_unref(caps);
  // Each change is made on the streaming thread just before its frame
  // reaches the element.
  struct Changer {
    GstElement* element;
    const std::vector<Settings>* changes;
    std::atomic<size_t> entered{0};
  } changer{element, &changes};
  GstPad* pad = gst_element_get_static_pad(element, "sink");
  gst_pad_add_probe(
      pad, GST_PAD_PROBE_TYPE_BUFFER,
      [](GstPad*, GstPadProbeInfo*, gpointer data) {
        auto* c = static_cast<Changer*>(data);
        const size_t f = c->entered++;
        if (f < c->changes->size()) {
          for (const auto& [name, value] : (*c->changes)[f]) {
            GParamSpec* pspec =
                g_object_class_find_property(G_OBJECT_GET_CLASS(c->element), name.c_str());
            if (G_PARAM_SPEC_VALUE_TYPE(pspec) == G_TYPE_BOOLEAN) {
              g_object_set(c->element, name.c_str(), gboolean(value != 0), nullptr);
            } else {
              g_object_set(c->element, name.c_str(), gint(value), nullptr);
            }
          }
        }
        return GST_PAD_PROBE_OK;
      },
      &changer, nullptr);
  gst_object_unref(pad);
  ASSERT_TRUE(p.Play());
  PushAll(src, clip);
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  const std::vector<Sample> samples = p.Pull(sink);
  ASSERT_EQ(p.Messages(), "");
  EXPECT_EQ(changer.entered.load(), clip.frames.size());
  ExpectFrames(samples, 0, clip, expected);
}

// New caps in the middle of the stream: the frames before them leave first,
// filtered as frames of the old size, and both parts are the command's.
TEST(Flight, ACapsChangeDrainsAndBothPartsAreTheCommands) {
  const Clip first =
      MakeClip(GST_VIDEO_FORMAT_I420, 320, 184, Range::kLimited, 7, Content::kTextured, 0xca1);
  const Clip second =
      MakeClip(GST_VIDEO_FORMAT_I420, 176, 120, Range::kLimited, 6, Content::kTextured, 0xca2);
  for (const int threads : {15, 1}) {
    SCOPED_TRACE("threads=" + std::to_string(threads));
    const Settings settings = {{"threads", threads}};
    Launched p(kAppPipeline);
    GstElement *src = p["src"], *sink = p["sink"];
    g_object_set(p["q"], "threads", threads, nullptr);
    GstCaps* caps = gst_caps_from_string(CapsOf(first).c_str());
    g_object_set(src, "caps", caps, nullptr);
    gst_caps_unref(caps);
    ASSERT_TRUE(p.Play());
    PushAll(src, first);
    caps = gst_caps_from_string(CapsOf(second).c_str());
    g_object_set(src, "caps", caps, nullptr);
    gst_caps_unref(caps);
    PushAll(src, second, first.frames.size());
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    const std::vector<Sample> samples = p.Pull(sink);
    ASSERT_EQ(p.Messages(), "");
    ASSERT_EQ(samples.size(), first.frames.size() + second.frames.size());
    const auto split = samples.begin() + std::ptrdiff_t(first.frames.size());
    ExpectFrames({samples.begin(), split}, 0, first, CommandOutput(first, settings));
    ExpectFrames({split, samples.end()}, first.frames.size(), second,
                 CommandOutput(second, settings));
  }
}

// A flushing seek while frames are in flight: nothing from before the seek
// comes out after it, and the frames from the seek's target on are the
// command's, in order, to the end.
TEST(Flight, AFlushingSeekDropsTheFramesInFlightAndGoesOnCorrectly) {
  const Clip clip =
      MakeClip(GST_VIDEO_FORMAT_I420, 320, 184, Range::kLimited, 30, Content::kTextured, 0x5eec);
  const Settings settings = {{"threads", 15}, {"blur-threshold", 60}};
  const std::vector<Frame> expected = CommandOutput(clip, settings);
  TempDir dir;
  WriteFile(dir / "in.raw", RawFrames(clip, DefaultLayout(clip.format, clip.width, clip.height)));
  const RawLayout layout = DefaultLayout(clip.format, clip.width, clip.height);
  const auto shapes = PlaneShapes(clip.format, clip.width, clip.height);
  for (const size_t target : {size_t(12), size_t(2)}) {  // forwards and back
    SCOPED_TRACE("seek to frame " + std::to_string(target));
    // The sink holds one sample, so that the element has frames in flight
    // behind it when the seek comes.
    Launched p("filesrc location=" + (dir / "in.raw") + " ! " + RawVideoParse(clip) +
               " ! quorvel name=q" + ElementProperties(settings) +
               " ! appsink name=sink sync=false max-buffers=1");
    GstElement* sink = p["sink"];
    ASSERT_TRUE(p.Play()) << p.Messages();
    const std::vector<Sample> before = p.Pull(sink, 5);
    ASSERT_EQ(before.size(), 5u) << p.Messages();
    ASSERT_TRUE(gst_element_seek_simple(p.pipeline(), GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        gint64(target * kFrame)));
    const std::vector<Sample> after = p.Pull(sink);
    ASSERT_EQ(p.Messages(), "");
    ASSERT_EQ(after.size(), clip.frames.size() - target);
    for (size_t f = 0; f < after.size(); ++f) {
      SCOPED_TRACE("frame " + std::to_string(target + f));
      EXPECT_EQ(after[f].pts, (target + f) * kFrame);
      EXPECT_EQ(CompareRaw(after[f].bytes, layout, shapes, {expected[target + f]}, ""), "");
    }
  }
}

// Back to READY with frames in flight, then playing again: the frames in
// flight are dropped with the contexts, and the stream starts over with the
// command's frames, every one in order.
TEST(Flight, ReadyInTheMiddleTidiesUpAndTheStreamStartsOver) {
  const Clip clip =
      MakeClip(GST_VIDEO_FORMAT_I420, 320, 184, Range::kLimited, 16, Content::kTextured, 0x4ead);
  const Settings settings = {{"threads", 15}};
  const std::vector<Frame> expected = CommandOutput(clip, settings);
  const RawLayout layout = DefaultLayout(clip.format, clip.width, clip.height);
  const auto shapes = PlaneShapes(clip.format, clip.width, clip.height);
  TempDir dir;
  WriteFile(dir / "in.raw", RawFrames(clip, layout));
  Launched p("filesrc location=" + (dir / "in.raw") + " ! " + RawVideoParse(clip) + " ! quorvel" +
             ElementProperties(settings) + " ! appsink name=sink sync=false max-buffers=1");
  GstElement* sink = p["sink"];
  for (const size_t taken : {size_t(4), clip.frames.size()}) {
    SCOPED_TRACE(std::to_string(taken) + " frames taken");
    ASSERT_TRUE(p.Play()) << p.Messages();
    const std::vector<Sample> samples = p.Pull(sink, taken);
    ASSERT_EQ(p.Messages(), "");
    ASSERT_EQ(samples.size(), taken);
    for (size_t f = 0; f < taken; ++f) {
      EXPECT_EQ(samples[f].pts, f * kFrame) << "frame " << f;
      EXPECT_EQ(CompareRaw(samples[f].bytes, layout, shapes, {expected[f]}, ""), "")
          << "frame " << f;
    }
    ASSERT_NE(gst_element_set_state(p.pipeline(), GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
    // appsink keeps a sample it holds through READY; NULL empties it.
    ASSERT_NE(gst_element_set_state(sink, GST_STATE_NULL), GST_STATE_CHANGE_FAILURE);
  }
}

struct Latency {
  bool live = false;
  GstClockTime min = 0, max = GST_CLOCK_TIME_NONE;
};

// The latency the element's src pad answers ("src"), or what upstream
// answers the element ("sink").
Latency QueryLatency(GstElement* element, const char* pad_name) {
  GstPad* pad = gst_element_get_static_pad(element, pad_name);
  GstQuery* query = gst_query_new_latency();
  const bool answered =
      std::string(pad_name) == "src" ? gst_pad_query(pad, query) : gst_pad_peer_query(pad, query);
  Latency latency;
  gboolean live = FALSE;
  if (answered) gst_query_parse_latency(query, &live, &latency.min, &latency.max);
  latency.live = live;
  gst_query_unref(query);
  gst_object_unref(pad);
  if (!answered) ADD_FAILURE() << "the latency query on the " << pad_name << " pad failed";
  return latency;
}

// The latency query: upstream's latency plus a frame's duration for each
// frame in flight (one a context, two more when not live); an unknown rate
// adds nothing.
TEST(Flight, TheLatencyQueryAddsTheFramesInFlight) {
  const Clip clip =
      MakeClip(GST_VIDEO_FORMAT_I420, 64, 48, Range::kLimited, 1, Content::kTextured, 0x1a7);
  struct Case {
    int threads;
    bool live;
    bool rate_known;
    int frames;
  } const cases[] = {
      {1, false, true, 3},  {2, false, true, 4},   {4, false, true, 6},
      {15, false, true, 6}, {1, true, true, 1},    {2, true, true, 2},
      {15, true, true, 4},  {15, false, false, 0}, {15, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + (c.live ? "live" : "not live") +
                 (c.rate_known ? "" : ", unknown rate"));
    Launched p(
        "appsrc name=src format=time ! quorvel name=q ! appsink name=sink sync=false "
        "async=false");
    GstElement *src = p["src"], *element = p["q"], *sink = p["sink"];
    g_object_set(element, "threads", c.threads, nullptr);
    g_object_set(src, "is-live", gboolean(c.live), "min-latency", gint64(7 * GST_MSECOND), nullptr);
    std::string caps_text = CapsOf(clip);
    if (!c.rate_known) caps_text.replace(caps_text.find("framerate=25/1"), 14, "framerate=0/1");
    GstCaps* caps = gst_caps_from_string(caps_text.c_str());
    g_object_set(src, "caps", caps, nullptr);
    gst_caps_unref(caps);
    ASSERT_TRUE(p.Play());
    PushAll(src, clip);
    ASSERT_EQ(p.Pull(sink, 1).size(), 1u) << p.Messages();

    const Latency ours = QueryLatency(element, "src"), upstream = QueryLatency(element, "sink");
    EXPECT_EQ(ours.live, c.live);
    EXPECT_EQ(upstream.live, c.live);
    EXPECT_EQ(ours.min - upstream.min, GstClockTime(c.frames) * kFrame) << ours.min << " ns";
    if (GST_CLOCK_TIME_IS_VALID(upstream.max)) {
      EXPECT_EQ(ours.max - upstream.max, GstClockTime(c.frames) * kFrame);
    }
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    p.Pull(sink);
    EXPECT_EQ(p.Messages(), "");
  }
}

// How many frames the element takes in while downstream takes none after
// the first (which lets a live pipeline's sink preroll, and the pipeline
// choose its latency): the frames in flight, one more on its way downstream,
// and one more waiting on the streaming thread for a place. Not live, two
// frames beyond one a context; live, what the pipeline's latency leaves room
// for, down to one.
TEST(Flight, FramesInFlightAreWhatTheLatencyLeavesRoomFor) {
  const Clip clip =
      MakeClip(GST_VIDEO_FORMAT_I420, 64, 48, Range::kLimited, 12, Content::kTextured, 0x1f1);
  struct Case {
    std::string name;
    bool live;
    GstClockTime pipeline_latency;  // NONE: the one the pipeline works out
    size_t in_flight;
  } const cases[] = {
      {"not_live", false, GST_CLOCK_TIME_NONE, 6},
      {"live", true, GST_CLOCK_TIME_NONE, 4},
      {"live_latency_for_two", true, 100 * GST_MSECOND, 2},  // 2.5 frames of 40 ms
      {"live_latency_below_a_frame", true, 30 * GST_MSECOND, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launched p("appsrc name=src format=time ! quorvel name=q threads=15 ! appsink name=sink " +
               std::string(c.live ? "sync=true" : "sync=false"));
    GstElement *src = p["src"], *element = p["q"], *sink = p["sink"];
    g_object_set(src, "is-live", gboolean(c.live), nullptr);
    GstCaps* caps = gst_caps_from_string(CapsOf(clip).c_str());
    g_object_set(src, "caps", caps, nullptr);
    gst_caps_unref(caps);
    if (GST_CLOCK_TIME_IS_VALID(c.pipeline_latency))
      gst_pipeline_set_latency(GST_PIPELINE(p.pipeline()), c.pipeline_latency);

    // Downstream takes nothing after the first frame until released; the
    // frames that enter are counted as they reach the element.
    struct Gate {
      std::mutex mutex;
      std::condition_variable opened;
      bool open = false;
      std::atomic<size_t> entered{0}, left{0};
    } gate;
    GstPad* in = gst_element_get_static_pad(element, "sink");
    GstPad* out = gst_element_get_static_pad(element, "src");
    gst_pad_add_probe(
        in, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
          ++static_cast<Gate*>(data)->entered;
          return GST_PAD_PROBE_OK;
        },
        &gate, nullptr);
    gst_pad_add_probe(
        out, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
          auto* g = static_cast<Gate*>(data);
          if (g->left++ == 0) return GST_PAD_PROBE_OK;
          std::unique_lock<std::mutex> lock(g->mutex);
          g->opened.wait(lock, [&] { return g->open; });
          return GST_PAD_PROBE_OK;
        },
        &gate, nullptr);
    gst_object_unref(in);
    gst_object_unref(out);
    const auto open_gate = [&] {
      std::lock_guard<std::mutex> lock(gate.mutex);
      gate.open = true;
      gate.opened.notify_all();
    };
    ASSERT_TRUE(p.Play());
    PushAll(src, clip);
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    const size_t expected = c.in_flight + 3;
    for (int waited = 0; gate.entered < expected && waited < 1000; ++waited) {
      p.Messages();  // the latency recalculated once the element knows its frames
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Held there: no more come while downstream takes none.
    for (int waited = 0; waited < 30; ++waited) {
      p.Messages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const size_t entered = gate.entered;
    open_gate();
    EXPECT_EQ(entered, expected);
    EXPECT_EQ(p.Pull(sink).size(), clip.frames.size());
    EXPECT_EQ(p.Messages(), "");
  }
}

// A live source at its own pace, with a sink that keeps to the clock: every
// frame arrives, and the pipeline's latency holds the element's frames in
// flight.
TEST(Flight, ALiveSourceRunsWithoutLosingAFrame) {
  constexpr int kFrames = 40;
  for (const int threads : {15, 1}) {
    SCOPED_TRACE("threads=" + std::to_string(threads));
    Launched p("videotestsrc is-live=true num-buffers=" + std::to_string(kFrames) +
               " pattern=snow ! video/x-raw,format=I420,width=320,height=240,framerate=50/1 ! "
               "quorvel name=q threads=" +
               std::to_string(threads) + " ! appsink name=sink sync=true");
    GstElement *element = p["q"], *sink = p["sink"];
    ASSERT_TRUE(p.Play());
    std::vector<Sample> samples = p.Pull(sink, 1);
    ASSERT_EQ(samples.size(), 1u) << p.Messages();
    // The element's share of the latency once it knows its frames.
    const Latency ours = QueryLatency(element, "src"), upstream = QueryLatency(element, "sink");
    EXPECT_TRUE(ours.live);
    const GstClockTime frames = threads == 1 ? 1 : 4;
    EXPECT_EQ(ours.min - upstream.min, frames * (GST_SECOND / 50));

    const std::vector<Sample> rest = p.Pull(sink);
    samples.insert(samples.end(), rest.begin(), rest.end());
    EXPECT_EQ(p.Messages(), "");
    EXPECT_EQ(samples.size(), size_t(kFrames));
    for (size_t f = 1; f < samples.size(); ++f)
      EXPECT_GT(samples[f].pts, samples[f - 1].pts) << "frame " << f;
  }
}

}  // namespace
}  // namespace qvgst
