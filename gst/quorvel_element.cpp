// SPDX-License-Identifier: BSD-2-Clause
#include "gst/quorvel_element.h"

#include <quorvel/quorvel.h>

#include <cstring>
#include <string>

#include "gst/format_map.h"

GST_DEBUG_CATEGORY_STATIC(gst_quorvel_debug);
#define GST_CAT_DEFAULT gst_quorvel_debug

struct _GstQuorvel {
  GstVideoFilter parent;

  // Written by the property setters on any thread, read by the streaming
  // thread: both under the object lock.
  QuorvelSettings settings;

  // The streaming thread's alone between start and stop.
  QuorvelContext* context;
  const quorvel_gst::FormatEntry* format;
  int full_range;
  int matrix;
  QuorvelSettings applied;  // what the context was last given

  // The stream's frames since it started, and those of them judged
  // interlaced with interlace=on although the caps say progressive: told
  // once, at the stream's end.
  bool progressive_caps;
  int frames;
  int judged_interlaced;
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

// The struct is ints alone, its reserved words zero: equal bytes are equal
// settings.
bool SameSettings(const QuorvelSettings& a, const QuorvelSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

gboolean Start(GstBaseTransform* trans) {
  GstQuorvel* self = GST_QUORVEL(trans);
  const QuorvelSettings settings = TakeSettings(self);
  const int rc = quorvel_open(&self->context, &settings);
  if (rc != QUORVEL_OK) {
    GST_ELEMENT_ERROR(self, LIBRARY, INIT,
                      ("Could not open a filter context: %s", quorvel_error_string(rc)),
                      ("quorvel_open returned %d", rc));
    return FALSE;
  }
  self->applied = settings;
  self->frames = 0;
  self->judged_interlaced = 0;
  return TRUE;
}

// Grainy progressive video can show as many combs as interlaced video: with
// interlace=on such frames are smoothed field by field. The user is told
// once, with the count, that interlace=auto would trust the caps instead.
void TellJudgedInterlaced(GstQuorvel* self) {
  if (self->judged_interlaced > 0) {
    GST_ELEMENT_WARNING(
        self, STREAM, FORMAT,
        ("%d of %d frames were judged interlaced though the caps say progressive, and were "
         "smoothed field by field (interlace=on); interlace=auto trusts the caps",
         self->judged_interlaced, self->frames),
        ("the interlace stage found combs in frames of a progressive stream"));
  }
  self->frames = 0;
  self->judged_interlaced = 0;
}

gboolean SinkEvent(GstBaseTransform* trans, GstEvent* event) {
  GstQuorvel* self = GST_QUORVEL(trans);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS:
      TellJudgedInterlaced(self);
      break;
    case GST_EVENT_STREAM_START:
      self->frames = 0;
      self->judged_interlaced = 0;
      break;
    default:
      break;
  }
  return GST_BASE_TRANSFORM_CLASS(gst_quorvel_parent_class)->sink_event(trans, event);
}

gboolean Stop(GstBaseTransform* trans) {
  GstQuorvel* self = GST_QUORVEL(trans);
  // A stream stopped before its end is told what it had so far.
  TellJudgedInterlaced(self);
  quorvel_close(&self->context);
  self->format = nullptr;
  return TRUE;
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
  self->format = format;
  self->full_range = quorvel_gst::FullRangeFromCaps(incaps);
  self->matrix = quorvel_gst::MatrixFromCaps(incaps);
  self->progressive_caps =
      GST_VIDEO_INFO_INTERLACE_MODE(in_info) == GST_VIDEO_INTERLACE_MODE_PROGRESSIVE;
  GST_DEBUG_OBJECT(self, "%s %dx%d, %s range", gst_video_format_to_string(format->format),
                   GST_VIDEO_INFO_WIDTH(in_info), GST_VIDEO_INFO_HEIGHT(in_info),
                   self->full_range ? "full" : "limited");
  return TRUE;
}

GstFlowReturn FilterFrame(GstQuorvel* self, GstVideoFrame* frame) {
  const QuorvelSettings settings = TakeSettings(self);
  if (!SameSettings(settings, self->applied)) {
    const int rc = quorvel_set_settings(self->context, &settings);
    if (rc != QUORVEL_OK) {
      GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS,
                        ("Could not apply the settings: %s", quorvel_error_string(rc)),
                        ("quorvel_set_settings returned %d", rc));
      return GST_FLOW_ERROR;
    }
    self->applied = settings;
  }
  QuorvelPicture picture =
      quorvel_gst::PictureFromFrame(*frame, *self->format, self->full_range, self->matrix);
  const int rc = quorvel_filter(self->context, &picture, &picture);
  if (rc != QUORVEL_OK) {
    GST_ELEMENT_ERROR(self, STREAM, FAILED,
                      ("Could not filter a frame: %s", quorvel_error_string(rc)),
                      ("quorvel_filter returned %d on a %dx%d %s frame", rc, picture.width,
                       picture.height, gst_video_format_to_string(self->format->format)));
    return GST_FLOW_ERROR;
  }
  ++self->frames;
  QuorvelFrameStats stats;
  if (self->progressive_caps && settings.interlace == QUORVEL_INTERLACE_ON &&
      quorvel_frame_stats(self->context, &stats) == QUORVEL_OK && stats.interlaced)
    ++self->judged_interlaced;
  return GST_FLOW_OK;
}

// In place, as GstVideoFilter does it, but a buffer that does not hold the
// frame its caps or video meta describe stops the stream with an error
// rather than passing on unfiltered (GstVideoFilter's own answer) or being
// read past its end (a meta's strides are not checked by GStreamer).
GstFlowReturn TransformIp(GstBaseTransform* trans, GstBuffer* buffer) {
  GstQuorvel* self = GST_QUORVEL(trans);
  GstVideoFilter* filter = GST_VIDEO_FILTER(trans);
  if (!filter->negotiated || !self->context || !self->format) {
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (nullptr), ("a frame before the caps"));
    return GST_FLOW_NOT_NEGOTIATED;
  }
  std::string problem = quorvel_gst::BufferProblem(buffer, filter->in_info);
  GstVideoFrame frame;
  const auto flags =
      static_cast<GstMapFlags>(int(GST_MAP_READWRITE) | int(GST_VIDEO_FRAME_MAP_FLAG_NO_REF));
  if (problem.empty() && !gst_video_frame_map(&frame, &filter->in_info, buffer, flags))
    problem = "its planes could not be mapped for writing";
  if (problem.empty()) {
    problem = quorvel_gst::FrameProblem(frame, *self->format);
    if (!problem.empty()) gst_video_frame_unmap(&frame);
  }
  if (!problem.empty()) {
    GST_ELEMENT_ERROR(self, STREAM, FORMAT,
                      ("A buffer does not hold the frame its caps or video meta describe"),
                      ("%s", problem.c_str()));
    return GST_FLOW_ERROR;
  }
  const GstFlowReturn result = FilterFrame(self, &frame);
  gst_video_frame_unmap(&frame);
  return result;
}

void Finalize(GObject* object) {
  GstQuorvel* self = GST_QUORVEL(object);
  quorvel_close(&self->context);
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

  transform_class->start = Start;
  transform_class->stop = Stop;
  transform_class->sink_event = SinkEvent;
  // In place of GstVideoFilter's own, which maps the frame without checking
  // a meta's planes against the buffer.
  transform_class->transform_ip = TransformIp;
  filter_class->set_info = SetInfo;
}

static void gst_quorvel_init(GstQuorvel* self) {
  quorvel_default_settings(&self->settings);
  self->applied = self->settings;
  self->context = nullptr;
  self->format = nullptr;
  self->full_range = 0;
  self->matrix = QUORVEL_MATRIX_BT709;
  self->progressive_caps = false;
  self->frames = 0;
  self->judged_interlaced = 0;
}
