#include "gst/quorvel_element.h"

#include <quorvel/quorvel.h>

#include <array>

#include "gst/format_map.h"

GST_DEBUG_CATEGORY_STATIC(gst_quorvel_debug);
#define GST_CAT_DEFAULT gst_quorvel_debug

struct _GstQuorvel {
  GstVideoFilter parent;

  // Written by the property setters on any thread, read by the streaming
  // thread: both under the object lock.
  QuorvelSettings settings;
  gboolean settings_changed;
  // interlace=auto: the caps' interlace mode (and, for mixed streams, each
  // buffer's interlaced flag) turns the interlace stage on or off.
  gboolean interlace_auto;

  // The streaming thread's alone between start and stop.
  QuorvelContext* context;
  const quorvel_gst::FormatEntry* format;
  int full_range;
  GstVideoInterlaceMode interlace_mode;
  QuorvelSettings applied;  // what the context was last given
};

G_DEFINE_TYPE(GstQuorvel, gst_quorvel, GST_TYPE_VIDEO_FILTER)

namespace {

// One property per setting, by the command's option names. Check boxes are
// booleans, but for `interlace`, which also takes "auto" and is an enum of
// off (0), on (1) and auto (2); sliders and the thread count integers with
// the filter table's ranges (the public header states them). Defaults come
// from the library.
struct SettingProperty {
  const char* name;
  const char* nick;
  const char* blurb;
  bool check_box;
  int minimum, maximum;
  int QuorvelSettings::*field;
};

constexpr int kInterlaceAuto = 2;

GType InterlaceChoiceType() {
  static GType type = 0;
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {
        {0, "Off: every frame is smoothed as one picture", "off"},
        {1, "On: frames judged interlaced are smoothed field by field", "on"},
        {kInterlaceAuto,
         "Auto: as the caps' interlace-mode says (progressive: off; interleaved: on; mixed: each "
         "buffer's interlaced flag)",
         "auto"},
        {0, nullptr, nullptr},
    };
    g_once_init_leave(&type, g_enum_register_static("GstQuorvelInterlace", values));
  }
  return type;
}

bool IsInterlace(const SettingProperty& p) {
  return p.field == &QuorvelSettings::interlace;
}

constexpr std::array<SettingProperty, 15> kProperties = {{
    {"blur-threshold", "Blur threshold", "How strongly to smooth", false, 0, 100,
     &QuorvelSettings::blur_threshold},
    {"low-diff-range", "Low difference range", "Flat block size: 0 = 2x2, 1 = 4x4, 2 = 8x8", false,
     0, 2, &QuorvelSettings::low_diff_range},
    {"low-diff-threshold", "Low difference threshold", "How flat a block must be to be smoothed",
     false, 0, 100, &QuorvelSettings::low_diff_threshold},
    {"interlace-level", "Interlace level", "Comb strength that counts as interlacing", false, 0,
     100, &QuorvelSettings::interlace_level},
    {"interlace-count", "Interlace count", "Combs (x10) that make a frame interlaced", false, 0,
     100, &QuorvelSettings::interlace_count},
    {"interlace-count2", "Interlace count 2",
     "Combs (x170) in the even field that withdraw the judgement", false, 0, 100,
     &QuorvelSettings::interlace_count2},
    {"skin-protect", "Skin protect", "Leave skin tones unsmoothed", true, 0, 1,
     &QuorvelSettings::skin_protect},
    {"blur-mode2", "Blur mode 2", "Weighted smoothing instead of threshold-average", true, 0, 1,
     &QuorvelSettings::blur_mode2},
    {"blur5x5", "Blur 5x5", "Add the 5x5 ring to the neighbourhood", true, 0, 1,
     &QuorvelSettings::blur5x5},
    {"show-strength", "Show strength", "Output the strength map instead of the picture", true, 0, 1,
     &QuorvelSettings::show_strength},
    {"interlace", "Interlace",
     "Detect interlaced frames and process them field by field; auto: as the caps' interlace-mode "
     "says",
     true, 0, 1, &QuorvelSettings::interlace},
    {"interlace-two-pass", "Interlace two pass",
     "Confirm the interlace judgement on the even field", true, 0, 1,
     &QuorvelSettings::interlace_two_pass},
    {"show-interlace", "Show interlace", "Output the comb map (only with preview)", true, 0, 1,
     &QuorvelSettings::show_interlace},
    {"preview", "Preview",
     "Tell the filter the output is a preview, not being saved (the interlace view needs it)", true,
     0, 1, &QuorvelSettings::preview},
    {"threads", "Threads",
     "Threads to filter on, 0 = one per core; counts above 64 (and 0 on more cores) run on 64. "
     "The output is the same for every count",
     false, 0, 1024, &QuorvelSettings::threads},
}};

// Property ids are the table's indices plus one: GObject keeps 0.
const SettingProperty* PropertyFor(guint id) {
  return id >= 1 && id <= kProperties.size() ? &kProperties[id - 1] : nullptr;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  GstQuorvel* self = GST_QUORVEL(object);
  const SettingProperty* property = PropertyFor(id);
  if (!property) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  int v = 0;
  if (IsInterlace(*property)) {
    v = g_value_get_enum(value);
  } else {
    v = property->check_box ? (g_value_get_boolean(value) ? 1 : 0) : g_value_get_int(value);
  }
  GST_OBJECT_LOCK(self);
  if (IsInterlace(*property)) {
    // auto keeps the setting at 1, the stage for a stream that does not say.
    self->interlace_auto = v == kInterlaceAuto;
    if (self->interlace_auto) v = 1;
  }
  if (self->settings.*property->field != v) {
    self->settings.*property->field = v;
    self->settings_changed = TRUE;
  }
  GST_OBJECT_UNLOCK(self);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  GstQuorvel* self = GST_QUORVEL(object);
  const SettingProperty* property = PropertyFor(id);
  if (!property) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  GST_OBJECT_LOCK(self);
  const int v = self->settings.*property->field;
  const bool interlace_auto = self->interlace_auto;
  GST_OBJECT_UNLOCK(self);
  if (IsInterlace(*property)) {
    g_value_set_enum(value, interlace_auto ? kInterlaceAuto : v);
  } else if (property->check_box) {
    g_value_set_boolean(value, v != 0);
  } else {
    g_value_set_int(value, v);
  }
}

// The settings as they stand, for the streaming thread.
QuorvelSettings TakeSettings(GstQuorvel* self, bool* changed, bool* interlace_auto = nullptr) {
  GST_OBJECT_LOCK(self);
  const QuorvelSettings settings = self->settings;
  *changed = self->settings_changed;
  if (interlace_auto) *interlace_auto = self->interlace_auto;
  self->settings_changed = FALSE;
  GST_OBJECT_UNLOCK(self);
  return settings;
}

// Under interlace=auto: whether the interlace stage runs on this frame.
// Caps without an interlace-mode are progressive, as GStreamer reads them.
bool InterlaceStageOn(GstVideoInterlaceMode mode, const GstVideoFrame& frame) {
  switch (mode) {
    case GST_VIDEO_INTERLACE_MODE_PROGRESSIVE:
    // One field a buffer: no frame to find combs in.
    case GST_VIDEO_INTERLACE_MODE_ALTERNATE:
      return false;
    case GST_VIDEO_INTERLACE_MODE_MIXED:
      return GST_VIDEO_FRAME_IS_INTERLACED(&frame);
    default:
      return true;
  }
}

bool SameSettings(const QuorvelSettings& a, const QuorvelSettings& b) {
  for (const SettingProperty& p : kProperties)
    if (a.*p.field != b.*p.field) return false;
  return true;
}

gboolean Start(GstBaseTransform* trans) {
  GstQuorvel* self = GST_QUORVEL(trans);
  bool changed;
  const QuorvelSettings settings = TakeSettings(self, &changed);
  const int rc = quorvel_open(&self->context, &settings);
  if (rc != QUORVEL_OK) {
    GST_ELEMENT_ERROR(self, LIBRARY, INIT,
                      ("Could not open a filter context: %s", quorvel_error_string(rc)),
                      ("quorvel_open returned %d", rc));
    return FALSE;
  }
  self->applied = settings;
  return TRUE;
}

gboolean Stop(GstBaseTransform* trans) {
  GstQuorvel* self = GST_QUORVEL(trans);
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
  self->interlace_mode = GST_VIDEO_INFO_INTERLACE_MODE(in_info);
  GST_DEBUG_OBJECT(self, "%s %dx%d, %s range", gst_video_format_to_string(format->format),
                   GST_VIDEO_INFO_WIDTH(in_info), GST_VIDEO_INFO_HEIGHT(in_info),
                   self->full_range ? "full" : "limited");
  return TRUE;
}

GstFlowReturn TransformFrameIp(GstVideoFilter* filter, GstVideoFrame* frame) {
  GstQuorvel* self = GST_QUORVEL(filter);
  if (!self->context || !self->format) {
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (nullptr), ("a frame before the caps"));
    return GST_FLOW_NOT_NEGOTIATED;
  }
  bool changed, interlace_auto;
  QuorvelSettings settings = TakeSettings(self, &changed, &interlace_auto);
  if (interlace_auto) settings.interlace = InterlaceStageOn(self->interlace_mode, *frame) ? 1 : 0;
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
  QuorvelPicture picture = quorvel_gst::PictureFromFrame(*frame, *self->format, self->full_range);
  const int rc = quorvel_filter(self->context, &picture, &picture);
  if (rc != QUORVEL_OK) {
    GST_ELEMENT_ERROR(self, STREAM, FAILED,
                      ("Could not filter a frame: %s", quorvel_error_string(rc)),
                      ("quorvel_filter returned %d on a %dx%d %s frame", rc, picture.width,
                       picture.height, gst_video_format_to_string(self->format->format)));
    return GST_FLOW_ERROR;
  }
  return GST_FLOW_OK;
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

  QuorvelSettings defaults;
  quorvel_default_settings(&defaults);
  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                              GST_PARAM_MUTABLE_PLAYING);
  for (guint i = 0; i < kProperties.size(); ++i) {
    const SettingProperty& p = kProperties[i];
    const int d = defaults.*p.field;
    GParamSpec* property =
        IsInterlace(p) ? g_param_spec_enum(p.name, p.nick, p.blurb, InterlaceChoiceType(), d, flags)
        : p.check_box  ? g_param_spec_boolean(p.name, p.nick, p.blurb, d != 0, flags)
                       : g_param_spec_int(p.name, p.nick, p.blurb, p.minimum, p.maximum, d, flags);
    g_object_class_install_property(object_class, i + 1, property);
  }

  gst_element_class_set_static_metadata(
      element_class, "Luma smoothing", "Filter/Effect/Video",
      "Smooths luma where the eye won't miss detail (flat blocks, skin tones left alone) with a "
      "threshold average or a weighted mean of close neighbours; chroma passes unchanged and "
      "interlaced frames are smoothed field by field",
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
  filter_class->set_info = SetInfo;
  filter_class->transform_frame_ip = TransformFrameIp;
}

static void gst_quorvel_init(GstQuorvel* self) {
  quorvel_default_settings(&self->settings);
  self->settings_changed = FALSE;
  self->interlace_auto = FALSE;
  self->applied = self->settings;
  self->interlace_mode = GST_VIDEO_INTERLACE_MODE_PROGRESSIVE;
  self->context = nullptr;
  self->format = nullptr;
  self->full_range = 0;
}
