// SPDX-License-Identifier: BSD-2-Clause
// quorvel._quorvel: the library's contexts, descriptor and presets for the
// Python package, which does the arguments' checks and the numpy work in
// Python (quorvel/__init__.py). This side checks again what memory safety
// needs, so that no call from Python can make the library read or write
// outside an array.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <quorvel/quorvel.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// Turns a library error code into a Python ValueError that carries the library's own text for it.
[[noreturn]] void Refuse(const std::string& what, int code) {
  throw py::value_error(what + ": " + quorvel_error_string(code));
}

// Settings as the package keeps them: a dict of the library's names
// ("blur-threshold") to numbers, applied over the defaults.
QuorvelSettings ToSettings(const py::dict& values) {
  // The defaults go in first, so a name missing from the dict keeps its default. Entries are set
  // on this local copy, and the first one refused ends the call with no context touched.
  QuorvelSettings s;
  quorvel_default_settings(&s);
  for (const auto& item : values) {
    const std::string name = py::cast<std::string>(item.first);
    const int value = py::cast<int>(item.second);
    const int rc = quorvel_settings_set(&s, name.c_str(), value);
    if (rc != QUORVEL_OK) Refuse("setting " + name + "=" + std::to_string(value), rc);
  }
  return s;
}

// Walks the library's list of settings, not the caller's dict, so the result has an entry for
// every setting, defaults included.
py::dict FromSettings(const QuorvelSettings& s) {
  py::dict d;
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo* info = quorvel_setting_info(i);
    int value = 0;
    quorvel_settings_get(&s, info->name, &value);
    d[py::str(info->name)] = value;
  }
  return d;
}

py::list Descriptor() {
  py::list out;
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo* info = quorvel_setting_info(i);
    py::dict d;
    d["name"] = info->name;
    d["label"] = info->label;
    // A kind that is neither slider nor check is reported as a choice.
    d["kind"] = info->kind == QUORVEL_SLIDER  ? "slider"
                : info->kind == QUORVEL_CHECK ? "check"
                                              : "choice";
    d["minimum"] = info->minimum;
    d["maximum"] = info->maximum;
    d["default"] = info->default_value;
    d["description"] = info->description;
    if (info->choices) {
      py::list choices;
      // The names are indexed from zero while the values start at minimum, and maximum is
      // included: a range of 1 .. 3 reads choices[0] to choices[2].
      for (int v = info->minimum; v <= info->maximum; ++v)
        choices.append(info->choices[v - info->minimum]);
      d["choices"] = choices;
    } else {
      // The key is present for every setting, so Python code can test it for None.
      d["choices"] = py::none();
    }
    out.append(d);
  }
  return out;
}

py::list Presets() {
  py::list out;
  for (int i = 0; i < quorvel_preset_count(); ++i) {
    const QuorvelPresetInfo* info = quorvel_preset_info(i);
    out.append(py::make_tuple(info->name, info->description));
  }
  return out;
}

// `values` with the preset `name` applied over them, by the library's rule.
py::dict ApplyPreset(const py::dict& values, const std::string& name) {
  // The caller's dict is not changed; the result is a new dict with every setting in it.
  QuorvelSettings s = ToSettings(values);
  const int rc = quorvel_apply_preset(&s, name.c_str());
  if (rc != QUORVEL_OK) Refuse("preset " + name, rc);
  return FromSettings(s);
}

// A borrowed pointer and a row stride in bytes, as numpy counts strides. It does not keep its
// array alive, so the caller has to.
struct Plane {
  void* data;
  ptrdiff_t stride;
};

// One plane of `rows` x `samples` of `bytes` a sample, rows of adjacent
// samples, as the library reads them.
Plane PlaneOf(const py::array& a, bool writable, int rows, int samples, int bytes,
              const char* which) {
  const std::string where = std::string("plane ") + which;
  // The number of dimensions is tested first, since asking for the shape of an axis the array
  // lacks would throw a different error.
  if (a.ndim() != 2 || a.shape(0) != rows || a.shape(1) != samples)
    throw py::value_error(where + ": shape does not fit the picture");
  if (a.itemsize() != bytes || (a.dtype().kind() != 'u'))
    throw py::type_error(where + ": dtype does not fit the bit depth");
  // A 10-bit row of 1920 samples needs a sample stride of 2 and a row stride of at least 3840.
  // This turns away transposed, column-skipping and vertically flipped views, whose strides do not
  // fit; padding after a row is accepted.
  if (a.strides(1) != bytes || a.strides(0) < static_cast<ptrdiff_t>(samples) * bytes)
    throw py::value_error(where + ": strides the library cannot take");
  if (writable && !a.writeable()) throw py::value_error(where + ": read-only");
  // Constness is dropped for inputs too, because one type serves both directions; only a plane
  // asked for as writable has been checked for writing.
  return {const_cast<void*>(a.data()), a.strides(0)};
}

// Owns one library context and the settings last accepted for it. Methods touch Python objects
// only while they hold the GIL, then let it go and lock the mutex around the library call.
class Context {
 public:
  // The dict is read in the initialiser, while the GIL is still held; only the opening of the
  // context runs without it.
  explicit Context(const py::dict& values) : settings_(ToSettings(values)) {
    int rc;
    {
      py::gil_scoped_release unlocked;
      rc = quorvel_open(&ctx_, &settings_);
    }
    if (rc != QUORVEL_OK) Refuse("quorvel_open", rc);
  }
  ~Context() { quorvel_close(&ctx_); }
  // A copy would hold the same context pointer and close it a second time.
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The GIL is let go before the context's lock is taken, and the lock is
  // never held while waiting for the GIL, so two threads cannot deadlock.
  void SetSettings(const py::dict& values) {
    // Conversion starts from the defaults, so this replaces all settings: a name left out goes
    // back to its default, not to its current value.
    const QuorvelSettings s = ToSettings(values);
    int rc;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> lock(mutex_);
      rc = ctx_ ? quorvel_set_settings(ctx_, &s) : QUORVEL_EINVAL;
      // Stored only once the library has accepted them, and under the same lock, so Settings never
      // returns values that were refused.
      if (rc == QUORVEL_OK) settings_ = s;
    }
    if (rc != QUORVEL_OK) Refuse("quorvel_set_settings", rc);
  }

  py::dict Settings() {
    // The copy is taken under the lock and the dict is built after it, when the GIL is held again.
    QuorvelSettings s;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> lock(mutex_);
      s = settings_;
    }
    return FromSettings(s);
  }

  void Close() {
    py::gil_scoped_release unlocked;
    // Filter holds this lock for a whole picture, so closing waits until a running call is done.
    // Later calls find a null ctx_ and report QUORVEL_EINVAL.
    std::lock_guard<std::mutex> lock(mutex_);
    quorvel_close(&ctx_);
  }

  bool Closed() {
    // Even this short read lets the GIL go, since it may wait for a picture in progress and would
    // otherwise stall the other Python threads.
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(mutex_);
    return ctx_ == nullptr;
  }

  void Filter(const py::list& in, const py::list& out, int width, int height, int bit_depth,
              int layout, bool full_range, int scan) {
    const int planes = layout == QUORVEL_MONO ? 1 : 3;
    if (static_cast<int>(in.size()) != planes || static_cast<int>(out.size()) != planes)
      throw py::value_error("planes do not fit the layout");
    if (width < 1 || height < 1) Refuse("quorvel_filter: a picture of no pixels", QUORVEL_EINVAL);
    const int bytes = bit_depth > 8 ? 2 : 1;
    int cw = width, ch = height;
    // Chroma sizes round up so that an odd edge keeps its samples: a width of 1919 gives 960 for
    // 4:2:0 and 4:2:2, and 480 for 4:1:1. Other layouts keep the full size.
    switch (layout) {
      case QUORVEL_420:
        cw = (width + 1) / 2, ch = (height + 1) / 2;
        break;
      case QUORVEL_422:
        cw = (width + 1) / 2;
        break;
      case QUORVEL_411:
        cw = (width + 3) / 4;
        break;
      default:
        break;
    }
    static const char* const kNames[3] = {"y", "u", "v"};
    QuorvelPicture pin = {}, pout = {};
    std::vector<py::array> keep;  // the arrays stay alive while the GIL is let go
    for (int i = 0; i < planes; ++i) {
      keep.push_back(py::cast<py::array>(in[i]));
      keep.push_back(py::cast<py::array>(out[i]));
      // The input was pushed just before the output, so it is the last but one. Plane 0 is checked
      // against the luma size, the others against the chroma size.
      const Plane a =
          PlaneOf(keep[keep.size() - 2], false, i ? ch : height, i ? cw : width, bytes, kNames[i]);
      const Plane b = PlaneOf(keep.back(), true, i ? ch : height, i ? cw : width, bytes, kNames[i]);
      pin.data[i] = a.data, pin.stride[i] = a.stride;
      pout.data[i] = b.data, pout.stride[i] = b.stride;
    }
    // Input and output share one description; only their data and strides differ.
    for (QuorvelPicture* p : {&pin, &pout}) {
      p->width = width, p->height = height, p->bit_depth = bit_depth, p->layout = layout;
      p->full_range = full_range ? 1 : 0;
      p->scan = scan;
    }
    int rc;
    {
      py::gil_scoped_release unlocked;
      // Held for the whole call, so pictures given to one context are filtered one at a time,
      // while other contexts can run in parallel.
      std::lock_guard<std::mutex> lock(mutex_);
      rc = ctx_ ? quorvel_filter(ctx_, &pin, &pout) : QUORVEL_EINVAL;
    }
    if (rc != QUORVEL_OK) Refuse("quorvel_filter", rc);
  }

  py::object Stats() {
    QuorvelFrameStats st;
    int rc;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> lock(mutex_);
      rc = ctx_ ? quorvel_frame_stats(ctx_, &st) : QUORVEL_EINVAL;
    }
    // A closed context or any other failure gives None instead of an exception, and st is read
    // only after success.
    if (rc != QUORVEL_OK) return py::none();
    py::dict d;
    d["combs"] = st.combs;
    d["even_field_combs"] = st.even_field_combs;
    d["interlaced"] = st.interlaced != 0;
    d["fields"] = st.fields != 0;
    return d;
  }

 private:
  // Null means closed. The mutex below guards both this and settings_.
  QuorvelContext* ctx_ = nullptr;
  QuorvelSettings settings_;
  std::mutex mutex_;
};

}  // namespace

// The name given here must match the file name of the built extension, or Python's import will not
// find its init function.
PYBIND11_MODULE(_quorvel, m) {
  m.doc() = "The quorvel library's contexts, settings' descriptor and presets.";
  m.def("version", [] { return std::string(quorvel_version()); });
  m.def("descriptor", &Descriptor);
  m.def("presets", &Presets);
  m.def("apply_preset", &ApplyPreset);
  // Fills in defaults and checks names and values without opening a context.
  m.def("resolve", [](const py::dict& values) { return FromSettings(ToSettings(values)); });
  // Exported as plain integers, the form in which Filter takes its layout and scan arguments.
  m.attr("LAYOUT_420") = static_cast<int>(QUORVEL_420);
  m.attr("LAYOUT_422") = static_cast<int>(QUORVEL_422);
  m.attr("LAYOUT_444") = static_cast<int>(QUORVEL_444);
  m.attr("LAYOUT_411") = static_cast<int>(QUORVEL_411);
  m.attr("LAYOUT_MONO") = static_cast<int>(QUORVEL_MONO);
  m.attr("SCAN_UNKNOWN") = static_cast<int>(QUORVEL_SCAN_UNKNOWN);
  m.attr("SCAN_PROGRESSIVE") = static_cast<int>(QUORVEL_SCAN_PROGRESSIVE);
  m.attr("SCAN_INTERLACED") = static_cast<int>(QUORVEL_SCAN_INTERLACED);
  py::class_<Context>(m, "Context")
      .def(py::init<const py::dict&>())
      .def("set_settings", &Context::SetSettings)
      .def("settings", &Context::Settings)
      .def("filter", &Context::Filter)
      .def("stats", &Context::Stats)
      .def("close", &Context::Close)
      .def_property_readonly("closed", &Context::Closed);
}
