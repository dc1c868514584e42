// SPDX-License-Identifier: BSD-2-Clause
#include "gst/quorvel_element.h"

#include <quorvel/quorvel.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gst/flight_plan.h"
#include "gst/format_map.h"
#include "gst/frame_flight.h"

GST_DEBUG_CATEGORY_STATIC(gst_quorvel_debug);
#define GST_CAT_DEFAULT gst_quorvel_debug

struct _GstQuorvel {
  GstVideoFilter parent;

  // Written by the property setters on any thread, read by the streaming
  // thread: both under the object lock.
  QuorvelSettings settings;

  // The frames in flight and their contexts: opened, planned and closed by
  // the streaming thread (and stop, once streaming has ended).
  quorvel_gst::FrameFlight* flight;
  int planned_threads;  // the threads setting the contexts were planned for
  const quorvel_gst::FormatEntry* format;
  int full_range;
  int matrix;
  // Progressive caps: frames judged interlaced with interlace=on are counted
  // and told once, at the stream's end.
  bool progressive_caps;

  // What the latency query and event tell, under the object lock: whether
  // upstream is live and its least latency, the latency the pipeline chose,
  // a frame's duration (GST_CLOCK_TIME_NONE for an unknown rate) and the
  // latency the element last said it adds.
  bool live;
  GstClockTime upstream_latency;
  GstClockTime pipeline_latency;
  GstClockTime frame_duration;
  GstClockTime told_latency;
};

G_DEFINE_TYPE(GstQuorvel, gst_quorvel, GST_TYPE_VIDEO_FILTER)

namespace {

// The properties are the library's settings, one each, built from its
// descriptor: sliders are integers, check boxes booleans, choices enums whose
// nicks are the choices' names. Property ids are the descriptor's indices
// plus one: GObject keeps 0.
const QuorvelSettingInfo* SettingFor(guint id) {
  return id >= 1 ? quorvel_setting_info(static_cast<int>(id) - 1) : nullptr;
}

// "interlace" -> "GstQuorvelInterlace", "cpu" -> "GstQuorvelCpu".
std::string ChoiceTypeName(const char* name) {
  std::string type_name = "GstQuorvel";
  bool word_start = true;
  for (const char* c = name; *c; ++c) {
    if (*c == '-') {
      word_start = true;
      continue;
    }
    type_name += word_start ? g_ascii_toupper(*c) : *c;
    word_start = false;
  }
  return type_name;
}

// An enum type of a choice's values, minimum..maximum, so that a pipeline
// may give either the number or the name. GObject keeps the values for the
// rest of the process: they are never freed.
GType ChoiceType(const QuorvelSettingInfo& info) {
  const std::string type_name = ChoiceTypeName(info.name);
  if (const GType known = g_type_from_name(type_name.c_str())) return known;
  const int count = info.maximum - info.minimum + 1;
  GEnumValue* values = g_new0(GEnumValue, count + 1);
  for (int k = 0; k < count; ++k) {
    values[k].value = info.minimum + k;
    values[k].value_name = g_strdup_printf("%s: %s", info.label, info.choices[k]);
    values[k].value_nick = info.choices[k];
  }
  return g_enum_register_static(type_name.c_str(), values);
}

GParamSpec* PropertyFor(const QuorvelSettingInfo& info) {
  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                              GST_PARAM_MUTABLE_PLAYING);
  switch (info.kind) {
    case QUORVEL_SLIDER:
      return g_param_spec_int(info.name, info.label, info.description, info.minimum, info.maximum,
                              info.default_value, flags);
    case QUORVEL_CHECK:
      return g_param_spec_boolean(info.name, info.label, info.description, info.default_value != 0,
                                  flags);
    case QUORVEL_CHOICE:
      return g_param_spec_enum(info.name, info.label, info.description, ChoiceType(info),
                               info.default_value, flags);
    default:
      return nullptr;  // a kind this element does not know: no property
  }
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  GstQuorvel* self = GST_QUORVEL(object);
  const QuorvelSettingInfo* info = SettingFor(id);
  if (!info) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  const int v = G_VALUE_HOLDS_BOOLEAN(value) ? (g_value_get_boolean(value) ? 1 : 0)
                : G_VALUE_HOLDS_ENUM(value)  ? g_value_get_enum(value)
                                             : g_value_get_int(value);
  GST_OBJECT_LOCK(self);
  // The property's range is the setting's, so the library takes every value.
  const int rc = quorvel_settings_set(&self->settings, info->name, v);
  GST_OBJECT_UNLOCK(self);
  if (rc != QUORVEL_OK)
    GST_WARNING_OBJECT(self, "%s=%d refused: %s", info->name, v, quorvel_error_string(rc));
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  GstQuorvel* self = GST_QUORVEL(object);
  const QuorvelSettingInfo* info = SettingFor(id);
  if (!info) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  int v = 0;
  GST_OBJECT_LOCK(self);
  quorvel_settings_get(&self->settings, info->name, &v);
  GST_OBJECT_UNLOCK(self);
  if (G_VALUE_HOLDS_BOOLEAN(value)) {
    g_value_set_boolean(value, v != 0);
  } else if (G_VALUE_HOLDS_ENUM(value)) {
    g_value_set_enum(value, v);
  } else {
    g_value_set_int(value, v);
  }
}

// The settings as they stand, for the streaming thread.
QuorvelSettings TakeSettings(GstQuorvel* self) {
  GST_OBJECT_LOCK(self);
  const QuorvelSettings settings = self->settings;
  GST_OBJECT_UNLOCK(self);
  return settings;
}

// The frames in flight: in a live pipeline no more than its latency leaves
// room for; applied to the frames that enter from now on.
void UpdateLimit(GstQuorvel* self) {
  GST_OBJECT_LOCK(self);
  const bool live = self->live;
  const GstClockTime pipeline = self->pipeline_latency, upstream = self->upstream_latency,
                     frame = self->frame_duration;
  GST_OBJECT_UNLOCK(self);
  const int most = quorvel_gst::FlightFrames(self->flight->Contexts(), live);
  const int frames = live ? quorvel_gst::LiveFrames(pipeline, upstream, frame, most) : most;
  GST_DEBUG_OBJECT(self, "%d of %d frames in flight (%s)", frames, most,
                   live ? "live" : "not live");
  self->flight->SetLimit(frames);
}

// What the frames in flight add to the latency, 0 for an unknown frame rate;
// under the object lock.
GstClockTime AddedLatency(GstQuorvel* self) {
  if (!GST_CLOCK_TIME_IS_VALID(self->frame_duration)) return 0;
  const int frames = quorvel_gst::FlightFrames(self->flight->Contexts(), self->live);
  return self->frame_duration * static_cast<GstClockTime>(frames);
}

// The contexts for the threads setting and frames of `info`, opened again
// only when the plan differs; the frames in flight leave first.
bool PlanFlight(GstQuorvel* self, const QuorvelSettings& settings, const GstVideoInfo& info) {
  const std::vector<int> plan =
      quorvel_gst::PlanContexts(settings.threads, GST_VIDEO_INFO_WIDTH(&info),
                                GST_VIDEO_INFO_HEIGHT(&info), GST_VIDEO_INFO_SIZE(&info));
  self->planned_threads = settings.threads;
  if (self->flight->IsOpen() && plan == self->flight->Threads()) return true;
  self->flight->Drain();
  const int rc = self->flight->Open(plan, settings);
  if (rc != QUORVEL_OK) {
    GST_ELEMENT_ERROR(self, LIBRARY, INIT,
                      ("Could not open a filter context: %s", quorvel_error_string(rc)),
                      ("quorvel_open returned %d", rc));
    return false;
  }
  GST_DEBUG_OBJECT(self, "%d contexts for threads=%d", self->flight->Contexts(), settings.threads);
  GST_OBJECT_LOCK(self);
  const bool told = self->told_latency == AddedLatency(self);
  GST_OBJECT_UNLOCK(self);
  UpdateLimit(self);
  // The latency depends on the frames in flight: the pipeline asks again.
  if (!told) gst_element_post_message(GST_ELEMENT(self), gst_message_new_latency(GST_OBJECT(self)));
  return true;
}

gboolean Start(GstBaseTransform* trans) {
  GstQuorvel* self = GST_QUORVEL(trans);
  self->flight->ResetCounts();
  GST_OBJECT_LOCK(self);
  self->live = false;
  self->upstream_latency = 0;
  self->pipeline_latency = GST_CLOCK_TIME_NONE;
  self->frame_duration = GST_CLOCK_TIME_NONE;
  self->told_latency = GST_CLOCK_TIME_NONE;
  GST_OBJECT_UNLOCK(self);
  return TRUE;
}

// Grainy progressive video can show as many combs as interlaced video: with
// interlace=on such frames are smoothed field by field. The user is told
// once, with the count, that interlace=auto would trust the caps instead.
void TellJudgedInterlaced(GstQuorvel* self) {
  const int judged = self->flight->JudgedInterlaced(), frames = self->flight->Frames();
  if (judged > 0) {
    GST_ELEMENT_WARNING(
        self, STREAM, FORMAT,
        ("%d of %d frames were judged interlaced though the caps say progressive, and were "
         "smoothed field by field (interlace=on); interlace=auto trusts the caps",
         judged, frames),
        ("the interlace stage found combs in frames of a progressive stream"));
  }
  self->flight->ResetCounts();
}

gboolean SinkEvent(GstBaseTransform* trans, GstEvent* event) {
  GstQuorvel* self = GST_QUORVEL(trans);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_FLUSH_START:
      self->flight->StartFlush();
      break;
    case GST_EVENT_FLUSH_STOP:
      self->flight->StopFlush();
      break;
    default:
      // The frames before an event in the stream (the end, new caps, a
      // segment, tags, a gap) leave before it.
      if (GST_EVENT_IS_SERIALIZED(event)) self->flight->Drain();
      break;
  }
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS:
      TellJudgedInterlaced(self);
      break;
    case GST_EVENT_STREAM_START:
      self->flight->ResetCounts();
      break;
    default:
      break;
  }
  return GST_BASE_TRANSFORM_CLASS(gst_quorvel_parent_class)->sink_event(trans, event);
}

// The pipeline's latency, sent upstream from the sinks, says how many frames
// a live stream may hold in flight.
gboolean SrcEvent(GstBaseTransform* trans, GstEvent* event) {
  GstQuorvel* self = GST_QUORVEL(trans);
  if (GST_EVENT_TYPE(event) == GST_EVENT_LATENCY) {
    GstClockTime latency = GST_CLOCK_TIME_NONE;
    gst_event_parse_latency(event, &latency);
    GST_OBJECT_LOCK(self);
    self->pipeline_latency = latency;
    GST_OBJECT_UNLOCK(self);
    UpdateLimit(self);
  }
  return GST_BASE_TRANSFORM_CLASS(gst_quorvel_parent_class)->src_event(trans, event);
}

// A frame leaves up to one frame's time for each frame in flight after it
// came: upstream's latency plus that many frames' durations. With an unknown
// frame rate the element cannot say, adds nothing, and holds one frame of a
// live stream at a time.
gboolean Query(GstBaseTransform* trans, GstPadDirection direction, GstQuery* query) {
  GstQuorvel* self = GST_QUORVEL(trans);
  if (direction == GST_PAD_SRC && GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
    if (!gst_pad_peer_query(GST_BASE_TRANSFORM_SINK_PAD(trans), query)) return FALSE;
    gboolean live = FALSE;
    GstClockTime min = 0, max = GST_CLOCK_TIME_NONE;
    gst_query_parse_latency(query, &live, &min, &max);
    GST_OBJECT_LOCK(self);
    self->live = live;
    self->upstream_latency = min;
    const GstClockTime ours = self->told_latency = AddedLatency(self);
    const bool rate_known = GST_CLOCK_TIME_IS_VALID(self->frame_duration);
    GST_OBJECT_UNLOCK(self);
    if (!rate_known) GST_INFO_OBJECT(self, "the frame rate is unknown: no latency added");
    min += ours;
    if (GST_CLOCK_TIME_IS_VALID(max)) max += ours;
    GST_DEBUG_OBJECT(self, "latency %s, min %" GST_TIME_FORMAT " max %" GST_TIME_FORMAT,
                     live ? "live" : "not live", GST_TIME_ARGS(min), GST_TIME_ARGS(max));
    gst_query_set_latency(query, live, min, max);
    UpdateLimit(self);
    return TRUE;
  }
  // Frames are passed on by a thread of the element's own: downstream may not
  // pull them.
  if (direction == GST_PAD_SRC && GST_QUERY_TYPE(query) == GST_QUERY_SCHEDULING) {
    gst_query_set_scheduling(query, GST_SCHEDULING_FLAG_SEQUENTIAL, 1, -1, 0);
    gst_query_add_scheduling_mode(query, GST_PAD_MODE_PUSH);
    return TRUE;
  }
  if (direction == GST_PAD_SINK && GST_QUERY_TYPE(query) == GST_QUERY_DRAIN) self->flight->Drain();
  return GST_BASE_TRANSFORM_CLASS(gst_quorvel_parent_class)->query(trans, direction, query);
}

gboolean Stop(GstBaseTransform* trans) {
  GstQuorvel* self = GST_QUORVEL(trans);
  // Streaming has ended: what is still in flight is dropped, and a stream
  // stopped before its end is told what it had so far.
  self->flight->Close();
  TellJudgedInterlaced(self);
  self->format = nullptr;
  return TRUE;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
  GstQuorvel* self = GST_QUORVEL(element);
  // A streaming thread waiting for a place in flight must not hold up the
  // pads' deactivation.
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) self->flight->StartFlush();
  return GST_ELEMENT_CLASS(gst_quorvel_parent_class)->change_state(element, transition);
}

gboolean SetInfo(GstVideoFilter* filter, GstCaps* incaps, GstVideoInfo* in_info, GstCaps*,
                 GstVideoInfo*) {
  GstQuorvel* self = GST_QUORVEL(filter);
  const quorvel_gst::FormatEntry* format = quorvel_gst::FindFormat(GST_VIDEO_INFO_FORMAT(in_info));
  if (!format) {
    GST_WARNING_OBJECT(self, "refusing format %s",
                       gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(in_info)));
    return FALSE;
  }
  // The frames in flight were taken with the caps before.
  self->flight->Drain();
  self->format = format;
  self->full_range = quorvel_gst::FullRangeFromCaps(incaps);
  self->matrix = quorvel_gst::MatrixFromCaps(incaps);
  self->progressive_caps =
      GST_VIDEO_INFO_INTERLACE_MODE(in_info) == GST_VIDEO_INTERLACE_MODE_PROGRESSIVE;
  const int fps_n = GST_VIDEO_INFO_FPS_N(in_info), fps_d = GST_VIDEO_INFO_FPS_D(in_info);
  // Whether upstream is live decides the frames in flight from the first
  // frame on: a live pipeline asks for the latency only once its sinks have
  // had a frame.
  GstQuery* upstream = gst_query_new_latency();
  gboolean live = FALSE;
  GstClockTime upstream_min = 0;
  if (gst_pad_peer_query(GST_BASE_TRANSFORM_SINK_PAD(filter), upstream))
    gst_query_parse_latency(upstream, &live, &upstream_min, nullptr);
  gst_query_unref(upstream);
  GST_OBJECT_LOCK(self);
  self->live = live;
  self->upstream_latency = upstream_min;
  self->frame_duration = fps_n > 0 && fps_d > 0
                             ? gst_util_uint64_scale_int(GST_SECOND, fps_d, fps_n)
                             : GST_CLOCK_TIME_NONE;
  GST_OBJECT_UNLOCK(self);
  GST_DEBUG_OBJECT(self, "%s %dx%d, %s range", gst_video_format_to_string(format->format),
                   GST_VIDEO_INFO_WIDTH(in_info), GST_VIDEO_INFO_HEIGHT(in_info),
                   self->full_range ? "full" : "limited");
  return PlanFlight(self, TakeSettings(self), *in_info) ? TRUE : FALSE;
}

// Never called: every buffer goes through GenerateOutput. Its presence tells
// the base class the element filters in place, so that a buffer others
// still hold is copied before it is written.
GstFlowReturn TransformIp(GstBaseTransform*, GstBuffer*) {
  return GST_FLOW_OK;
}

// Each buffer is checked and mapped here, on the streaming thread, and goes
// into flight with the settings as they stand; it is passed on when it and
// the frames before it are done. A buffer that does not hold the frame its
// caps or video meta describe stops the stream with an error, after the
// frames before it, rather than passing on unfiltered (GstVideoFilter's own
// answer) or being read past its end (a meta's strides are not checked by
// GStreamer).
GstFlowReturn GenerateOutput(GstBaseTransform* trans, GstBuffer** outbuf) {
  GstQuorvel* self = GST_QUORVEL(trans);
  GstVideoFilter* filter = GST_VIDEO_FILTER(trans);
  *outbuf = nullptr;
  GstBuffer* inbuf = std::exchange(trans->queued_buf, nullptr);
  if (!inbuf) return GST_FLOW_OK;  // dropped for QoS
  if (!filter->negotiated || !self->flight->IsOpen() || !self->format) {
    gst_buffer_unref(inbuf);
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (nullptr), ("a frame before the caps"));
    return GST_FLOW_NOT_NEGOTIATED;
  }
  // Writable, as the base class makes it for an in-place filter.
  GstBuffer* buffer = nullptr;
  const GstFlowReturn prepared = GST_BASE_TRANSFORM_CLASS(gst_quorvel_parent_class)
                                     ->prepare_output_buffer(trans, inbuf, &buffer);
  if (buffer != inbuf) gst_buffer_unref(inbuf);
  if (prepared != GST_FLOW_OK || !buffer) {
    if (buffer) gst_buffer_unref(buffer);
    return prepared != GST_FLOW_OK ? prepared : GST_FLOW_ERROR;
  }

  const QuorvelSettings settings = TakeSettings(self);
  if (settings.threads != self->planned_threads && !PlanFlight(self, settings, filter->in_info)) {
    gst_buffer_unref(buffer);
    return GST_FLOW_ERROR;
  }

  auto frame = std::make_unique<quorvel_gst::FlightFrame>();
  std::string problem = quorvel_gst::BufferProblem(buffer, filter->in_info);
  const auto flags =
      static_cast<GstMapFlags>(int(GST_MAP_READWRITE) | int(GST_VIDEO_FRAME_MAP_FLAG_NO_REF));
  if (problem.empty() && !gst_video_frame_map(&frame->frame, &filter->in_info, buffer, flags))
    problem = "its planes could not be mapped for writing";
  if (problem.empty()) {
    problem = quorvel_gst::FrameProblem(frame->frame, *self->format);
    if (!problem.empty()) gst_video_frame_unmap(&frame->frame);
  }
  if (!problem.empty()) {
    gst_buffer_unref(buffer);
    self->flight->Drain();
    GST_ELEMENT_ERROR(self, STREAM, FORMAT,
                      ("A buffer does not hold the frame its caps or video meta describe"),
                      ("%s", problem.c_str()));
    return GST_FLOW_ERROR;
  }
  frame->buffer = buffer;
  frame->settings = settings;
  frame->format = self->format->format;
  frame->counts_judged = self->progressive_caps && settings.interlace == QUORVEL_INTERLACE_ON;
  frame->picture =
      quorvel_gst::PictureFromFrame(frame->frame, *self->format, self->full_range, self->matrix);
  return self->flight->Submit(std::move(frame));
}

// A frame the library failed on ends the stream with its message.
void FrameFailed(GstQuorvel* self, const quorvel_gst::FlightFrame& frame) {
  if (frame.settings_refused) {
    GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS,
                      ("Could not apply the settings: %s", quorvel_error_string(frame.rc)),
                      ("quorvel_set_settings returned %d", frame.rc));
    return;
  }
  GST_ELEMENT_ERROR(
      self, STREAM, FAILED, ("Could not filter a frame: %s", quorvel_error_string(frame.rc)),
      ("quorvel_filter returned %d on a %dx%d %s frame", frame.rc, frame.picture.width,
       frame.picture.height, gst_video_format_to_string(frame.format)));
}

void Finalize(GObject* object) {
  GstQuorvel* self = GST_QUORVEL(object);
  delete self->flight;
  G_OBJECT_CLASS(gst_quorvel_parent_class)->finalize(object);
}

}  // namespace

static void gst_quorvel_class_init(GstQuorvelClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  GstBaseTransformClass* transform_class = GST_BASE_TRANSFORM_CLASS(klass);
  GstVideoFilterClass* filter_class = GST_VIDEO_FILTER_CLASS(klass);

  GST_DEBUG_CATEGORY_INIT(gst_quorvel_debug, "quorvel", 0, "quorvel luma smoothing");

  object_class->set_property = SetProperty;
  object_class->get_property = GetProperty;
  object_class->finalize = Finalize;

  for (int i = 0; i < quorvel_setting_count(); ++i) {
    if (GParamSpec* property = PropertyFor(*quorvel_setting_info(i)))
      g_object_class_install_property(object_class, static_cast<guint>(i) + 1, property);
  }

  gst_element_class_set_static_metadata(
      element_class, "Luma smoothing (quorvel)", "Filter/Effect/Video",
      "Smooths luma where the eye won't miss detail (flat blocks, skin tones left alone) with a "
      "threshold average or a weighted mean of close neighbours; chroma passes unchanged (RGB "
      "frames take the change of luma on all three colours) and interlaced frames are smoothed "
      "field by field",
      "quorvel developers");

  const std::string caps_text = quorvel_gst::CapsTemplate();
  GstCaps* caps = gst_caps_from_string(caps_text.c_str());
  gst_element_class_add_pad_template(
      element_class, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
  gst_element_class_add_pad_template(
      element_class, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
  gst_caps_unref(caps);

  element_class->change_state = ChangeState;
  transform_class->start = Start;
  transform_class->stop = Stop;
  transform_class->sink_event = SinkEvent;
  transform_class->src_event = SrcEvent;
  transform_class->query = Query;
  transform_class->transform_ip = TransformIp;
  // In place of GstVideoFilter's own, which maps the frame without checking
  // a meta's planes against the buffer and filters one frame at a time.
  transform_class->generate_output = GenerateOutput;
  filter_class->set_info = SetInfo;
}

static void gst_quorvel_init(GstQuorvel* self) {
  quorvel_default_settings(&self->settings);
  self->flight = new quorvel_gst::FrameFlight(
      [self](GstBuffer* buffer) { return gst_pad_push(GST_BASE_TRANSFORM_SRC_PAD(self), buffer); },
      [self](const quorvel_gst::FlightFrame& frame) { FrameFailed(self, frame); });
  self->planned_threads = self->settings.threads;
  self->format = nullptr;
  self->full_range = 0;
  self->matrix = QUORVEL_MATRIX_BT709;
  self->progressive_caps = false;
  self->live = false;
  self->upstream_latency = 0;
  self->pipeline_latency = GST_CLOCK_TIME_NONE;
  self->frame_duration = GST_CLOCK_TIME_NONE;
  self->told_latency = GST_CLOCK_TIME_NONE;
}
