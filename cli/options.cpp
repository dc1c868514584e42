// SPDX-License-Identifier: BSD-2-Clause
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "cli/presets.h"

#ifndef QV_VERSION
// Turns the command's arguments into a CommandLine and builds the help, version and warning texts.
// Ranges, choice names and descriptions of the filter's settings are read from the library's
// descriptor table, so parsing and help both follow it. Parsing is one pass that applies settings
// as they come, a later option overriding an earlier one; checks that need the whole line wait
// until the pass is over. Arguments these checks refuse throw UsageError, while a setting the
// library turns out to lack throws logic_error.
#define QV_VERSION "unknown"
#endif

namespace quorvel {

namespace {

// Too large is kept apart from not a number: digits beyond 64 bits still count as a value after a
// switch, and get the out of range message rather than the not a whole number one.
enum class Parsed { kOk, kNotANumber, kTooLarge };

// Accepts an optional minus and decimal digits over the whole text, with no spaces and no plus
// sign. On a failure to read any number, or one that does not fit, from_chars leaves the caller's
// value as it was.
Parsed ParseWhole(std::string_view text, int64_t& value) {
  if (text.empty() || text[0] == '+') return Parsed::kNotANumber;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Tested before the range, as from_chars stops after the last digit even when the number does
  // not fit: twenty nines followed by "x" is not a number, twenty nines alone are too large.
  if (end != text.data() + text.size()) return Parsed::kNotANumber;
  if (ec == std::errc::result_out_of_range) return Parsed::kTooLarge;
  return ec == std::errc{} ? Parsed::kOk : Parsed::kNotANumber;
}

bool ParseInteger(std::string_view text, int64_t& value) {
  return ParseWhole(text, value) == Parsed::kOk;
}

std::string RangeText(const QuorvelSettingInfo& s) {
  return std::to_string(s.minimum) + ".." + std::to_string(s.maximum);
}

// A descriptor entry by its name; the command's own options (preview,
// threads, cpu) are found here too.
const QuorvelSettingInfo& Setting(std::string_view name) {
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo* s = quorvel_setting_info(i);
    if (name == s->name) return *s;
  }
  // The names looked up here are fixed in the code, so a miss means that the command and the
  // library disagree, not that the user mistyped.
  throw std::logic_error("the library has no setting " + std::string(name));
}

// The value a choice's name stands for, or -1.
int ChoiceValue(const QuorvelSettingInfo& s, std::string_view text) {
  if (s.kind != QUORVEL_CHOICE) return -1;
  // The names are stored from the minimum on: in a range of 2..4 the name of 3 is choices[1]. The
  // match is exact, letter case included.
  for (int v = s.minimum; v <= s.maximum; ++v)
    if (text == s.choices[v - s.minimum]) return v;
  return -1;
}

// "off, on, auto": a choice's names.
std::string ChoiceNames(const QuorvelSettingInfo& s, const char* last) {
  // The caller picks what stands before the final name: off, on and auto with " or " give "off, on
  // or auto". The minimum is tested first, so a lone choice gets no separator.
  std::string names;
  for (int v = s.minimum; v <= s.maximum; ++v)
    names += std::string(v == s.minimum   ? ""
                         : v == s.maximum ? last
                                          : ", ") +
             s.choices[v - s.minimum];
  return names;
}

FrameSize ParseSize(const std::string& option, std::string_view text) {
  const size_t x = text.find('x');
  FrameSize size;
  // The split is at the first x, so "720x480x2" leaves "480x2" as the height, which does not
  // parse. The lower-case x is the only separator known.
  if (x == std::string_view::npos || !ParseInteger(text.substr(0, x), size.width) ||
      !ParseInteger(text.substr(x + 1), size.height) || size.width < 1 || size.height < 1)
    throw UsageError(option + ": expected WIDTHxHEIGHT, e.g. --size=720x480");
  // Each side is held to its limit before the two are multiplied, so huge numbers are refused
  // without the product overflowing.
  if (size.width > kMaxDimension || size.height > kMaxDimension ||
      size.width * size.height > kMaxPixels)
    throw UsageError(option + ": frame too large (at most " + std::to_string(kMaxDimension) +
                     " pixels a side and " + std::to_string(kMaxPixels) + " pixels)");
  return size;
}

// A check box's value may come as the next argument; only one that reads as
// a value is taken as one, so that `--blur5x5 in.y4m out.y4m` is the flag.
bool ReadsAsValue(const QuorvelSettingInfo& s, std::string_view text) {
  int64_t ignored = 0;
  // A number too large to hold also counts as a value, so that it is reported as out of range
  // instead of being taken for a file name. A file whose name is a plain number must not directly
  // follow a bare switch; writing it as ./5 keeps it a file.
  return ParseWhole(text, ignored) != Parsed::kNotANumber || ChoiceValue(s, text) >= 0;
}

// Sets a setting option from its text: a whole number in its range, or for
// a choice one of its names.
void SetSettingOption(const std::string& option, const QuorvelSettingInfo& s,
                      const std::string& text, QuorvelSettings& settings) {
  // Names go first and numbers second, so a choice can be given either way. The -1 of a failed
  // name lookup leads on to the number and is overwritten once that parses.
  int64_t v = ChoiceValue(s, text);
  if (v < 0) {
    const Parsed parsed = ParseWhole(text, v);
    if (parsed == Parsed::kNotANumber)
      throw UsageError(option + "=" + text + ": not a whole number (range " + RangeText(s) +
                       (s.kind == QUORVEL_CHOICE ? ", or " + ChoiceNames(s, " or ") : "") + ")");
    // The parse result is tested before the range because a number too large leaves v at the -1
    // from the name lookup, which by itself could lie inside a setting's range.
    if (parsed == Parsed::kTooLarge || v < s.minimum || v > s.maximum)
      throw UsageError(option + "=" + text + ": out of range " + RangeText(s));
  }
  // The value is known to lie in the setting's range by now, so the cast to int follows the check
  // and never hides a number that is too large.
  if (quorvel_settings_set(&settings, s.name, static_cast<int>(v)) != QUORVEL_OK)
    throw UsageError(option + "=" + text + ": refused by the filter");
}

// An extension is kept in lower case and without its dot, as ExtensionWarning lowers a file's
// extension before comparing; the format is only wording for the message.
struct KnownExtension {
  const char* extension;
  const char* format;
};

// Extensions that name a format of their own; any other name says nothing.
constexpr KnownExtension kKnownExtensions[] = {
    {"y4m", "YUV4MPEG2"}, {"yc", "raw YC"}, {"png", "PNG"},     {"mkv", "Matroska"},
    {"mka", "Matroska"},  {"webm", "WebM"}, {"mp4", "MP4"},     {"m4v", "MP4"},
    {"mov", "QuickTime"}, {"avi", "AVI"},   {"ts", "MPEG-TS"},  {"m2ts", "MPEG-TS"},
    {"mts", "MPEG-TS"},   {"mpg", "MPEG"},  {"mpeg", "MPEG"},   {"flv", "FLV"},
    {"wmv", "WMV"},       {"ogv", "Ogg"},   {"mxf", "MXF"},     {"dv", "DV"},
    {"nut", "NUT"},       {"ivf", "IVF"},   {"264", "H.264"},   {"h264", "H.264"},
    {"265", "HEVC"},      {"hevc", "HEVC"}, {"yuv", "raw YUV"}, {"jpg", "JPEG"},
    {"jpeg", "JPEG"},     {"bmp", "BMP"},   {"gif", "GIF"},     {"tif", "TIFF"},
    {"tiff", "TIFF"},     {"webp", "WebP"}, {"ppm", "PPM"},     {"pgm", "PGM"},
    {"exr", "OpenEXR"},   {"avif", "AVIF"},
};

// "auto|scalar|sse2|avx2|avx512".
std::string CpuChoices() {
  const QuorvelSettingInfo& cpu = Setting("cpu");
  std::string names;
  for (int v = cpu.minimum; v <= cpu.maximum; ++v) {
    if (!names.empty()) names += '|';
    names += cpu.choices[v - cpu.minimum];
  }
  return names;
}

}  // namespace

// Fills each line greedily and breaks only at spaces, with runs of spaces becoming one. At width
// 5, "aa bb cc" gives "aa bb" (2 + 1 + 2 just fits) and "cc". A word longer than the width stands
// unbroken on a line of its own, and empty text gives no lines.
std::vector<std::string> Wrap(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    // After the last word find returns npos, which min brings down to the text's size; the step
    // past it then ends the loop.
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string ExtensionWarning(const std::string& output, OutputFormat written) {
  // Only the last path component is searched, so that the dot in out.d/clip is not taken for the
  // start of an extension.
  const size_t slash = output.rfind('/');
  const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // Standard output has no name to judge, and a name whose only dot comes first, such as .y4m, is
  // a hidden file without an extension.
  if (output == "-" || dot == std::string::npos || dot == 0) return "";
  std::string extension = name.substr(dot + 1);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of a non-ASCII name can be where char is signed.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const char* own = written == OutputFormat::kPng  ? "png"
                    : written == OutputFormat::kYc ? "yc"
                                                   : "y4m";
  const char* writtenName = written == OutputFormat::kPng  ? "a PNG picture"
                            : written == OutputFormat::kYc ? "raw YC"
                                                           : "a YUV4MPEG2 stream";
  for (const KnownExtension& k : kKnownExtensions) {
    // An extension that matches what is written passes over every entry and ends in the empty
    // result. For Y4M output, clip.MP4 is lowered to mp4, meets its entry and gets the warning
    // along with the encoder hint.
    if (extension != k.extension || extension == own) continue;
    std::string text =
        output + ": written as " + writtenName + ", though ." + extension + " names " + k.format;
    // The hint pipes a Y4M stream, whose header tells the encoder its format and size; raw YC has
    // no header, and a picture is not a stream to encode.
    if (written == OutputFormat::kY4m)
      text += "; to encode, pipe the output to an encoder, e.g. quorvel INPUT - | ffmpeg -i - " +
              output;
    return text;
  }
  return "";
}

// The list is built on the first call and shared from then on. It holds pointers to the library's
// own descriptors, in the library's order, which is also the order of the help text.
const std::vector<const QuorvelSettingInfo*>& SettingOptions() {
  static const std::vector<const QuorvelSettingInfo*> options = [] {
    std::vector<const QuorvelSettingInfo*> list;
    for (int i = 0; i < quorvel_setting_count(); ++i) {
      const QuorvelSettingInfo* s = quorvel_setting_info(i);
      const std::string_view name = s->name;
      // These three have branches of their own in ParseCommandLine. Listed here, they would be
      // caught by the general setting branch, which is tried first, and the help would show them
      // twice.
      if (name != "preview" && name != "threads" && name != "cpu") list.push_back(s);
    }
    return list;
  }();
  return options;
}

// Null means that the name is not a filter setting, and ParseCommandLine then tries it as one of
// the command's own options.
const QuorvelSettingInfo* FindSettingOption(std::string_view name) {
  for (const QuorvelSettingInfo* s : SettingOptions())
    if (name == s->name) return s;
  return nullptr;
}

bool IsSwitch(const QuorvelSettingInfo& s) {
  if (s.kind == QUORVEL_CHECK) return true;
  // A choice whose first two values are off and on acts as a check box with extras: for off, on
  // and auto, the bare option means 1 and its no- form 0. The bounds are tested first, so that
  // choices[0] and choices[1] exist and stand for 0 and 1.
  return s.kind == QUORVEL_CHOICE && s.minimum == 0 && s.maximum >= 1 &&
         std::string_view(s.choices[0]) == "off" && std::string_view(s.choices[1]) == "on";
}

int SettingValue(const QuorvelSettings& settings, const QuorvelSettingInfo& s) {
  int value = 0;
  if (quorvel_settings_get(&settings, s.name, &value) != QUORVEL_OK)
    throw std::logic_error(std::string("the library does not read its setting ") + s.name);
  return value;
}

QuorvelSettings DefaultSettings() {
  QuorvelSettings s;
  quorvel_default_settings(&s);
  return s;
}

// Walks the arguments once, sorting them into options and positional names, then checks
// combinations and assigns the names by mode. Help and version return on the spot, so nothing
// after them is looked at, though a wrong option before them has already thrown.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine cl;
  std::vector<std::string> positional;
  // These record that an option was given at all, which its value cannot show: --frame=0 asks for
  // the same frame as the default, yet is refused outside preview.
  bool demoDirectoryGiven = false, frameGiven = false, formatGiven = false;
  size_t i = 0;
  // The word is a command only as the first argument; later on, as in quorvel -q preview out.y4m,
  // it is a file name.
  if (!arguments.empty() && arguments[0] == "preview") {
    cl.mode = Mode::kPreview;
    i = 1;
  }
  bool optionsEnded = false;
  for (; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // A lone - means a standard stream and is positional. So is an empty argument, which reaches
    // the checks for empty names further down. After -- even a name starting with a dash is taken
    // as a file.
    if (optionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      cl.mode = Mode::kHelp;
      return cl;
    }
    if (arg == "-q") {
      cl.quiet = true;
      continue;
    }
    if (arg == "-f") {
      cl.force = true;
      continue;
    }
    if (arg == "--version") {
      cl.mode = Mode::kVersion;
      return cl;
    }
    // Short options are matched whole above, so joined ones such as -qf end here as unknown.
    if (arg.compare(0, 2, "--") != 0) throw UsageError("unknown option " + arg);
    const size_t equals = arg.find('=');
    // The name lies between the two dashes and the equals sign: in --size=720x480 the sign is at
    // 6, so 4 characters from 2 give "size".
    const std::string name =
        arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const std::string option = "--" + name;
    // Left unset without an equals sign, so that --demo= with an empty value can be told from a
    // plain --demo.
    std::optional<std::string> attached;
    if (equals != std::string::npos) attached = arg.substr(equals + 1);
    // An option's value follows '=' or comes as the next argument.
    auto value = [&]() -> std::string {
      if (attached) return *attached;
      if (i + 1 >= arguments.size()) throw UsageError(option + " needs a value");
      // Moves the loop's own index on, so the value is not parsed again as an option or a file. It
      // is taken whatever it looks like, as in --frame -1, and each call without an attached value
      // consumes another argument.
      return arguments[++i];
    };
    auto flag = [&](bool& target) {
      if (attached) throw UsageError(option + " takes no value");
      target = true;
    };

    // --no-NAME: a switch off.
    const QuorvelSettingInfo* negated = name.compare(0, 3, "no-") == 0
                                            ? FindSettingOption(std::string_view(name).substr(3))
                                            : nullptr;
    // Only a switch has a no- form. For any other setting the name goes on unchanged through the
    // branches below, where it must match in full or be refused as unknown.
    if (negated && IsSwitch(*negated)) {
      if (attached) throw UsageError(option + " takes no value");
      SetSettingOption(option, *negated, "0", cl.settings);
    } else if (const QuorvelSettingInfo* setting = FindSettingOption(name)) {
      std::string text;
      // A slider or other plain setting must have a value. A switch without one attached peeks at
      // the next argument: --blur5x5 0 in.y4m consumes the 0, while --blur5x5 in.y4m leaves the
      // file alone and sets 1.
      if (attached || !IsSwitch(*setting)) {
        text = value();
      } else if (i + 1 < arguments.size() && ReadsAsValue(*setting, arguments[i + 1])) {
        text = arguments[++i];
      } else {
        text = "1";  // a switch given alone
      }
      SetSettingOption(option, *setting, text, cl.settings);
    } else if (name == "preset") {
      // Its settings where it stands: --interlace=auto before a preset that
      // sets interlace is overridden like any other setting.
      ApplyPreset(option, value(), cl.settings);
    } else if (name == "preview") {
      bool preview = false;
      flag(preview);
      cl.settings.preview = preview ? 1 : 0;
    } else if (name == "progress") {
      flag(cl.progress);
    } else if (name == "quiet") {
      flag(cl.quiet);
    } else if (name == "force") {
      flag(cl.force);
    } else if (name == "format") {
      const std::string text = value();
      if (text == "y4m") {
        cl.format = StreamKind::kY4m;
      } else if (text == "yc") {
        cl.format = StreamKind::kYc;
      } else {
        throw UsageError(option + "=" + text + ": expected y4m or yc");
      }
      formatGiven = true;
    } else if (name == "size") {
      cl.size = ParseSize(option, value());
    } else if (name == "frame") {
      const std::string text = value();
      if (!ParseInteger(text, cl.frame) || cl.frame < 0)
        throw UsageError(option + "=" + text + ": expected a frame number from 0");
      frameGiven = true;
    } else if (name == "threads") {
      const std::string text = value();
      const QuorvelSettingInfo& threads = Setting("threads");
      int64_t n = 0;
      // The order of the tests matters: the number is parsed, then held to its range, and only
      // then cast to int and passed to the library.
      if (!ParseInteger(text, n) || n < threads.minimum || n > threads.maximum ||
          quorvel_settings_set(&cl.settings, threads.name, static_cast<int>(n)) != QUORVEL_OK)
        throw UsageError(option + "=" + text + ": expected a thread count, 1.." +
                         std::to_string(threads.maximum) + " (0: one per core)");
    } else if (name == "cpu") {
      const std::string text = value();
      const QuorvelSettingInfo& cpu = Setting("cpu");
      // Only a name will do here: unlike the filter settings, a level is not also tried as a
      // number.
      const int level = ChoiceValue(cpu, text);
      if (level < 0 || quorvel_settings_set(&cl.settings, cpu.name, level) != QUORVEL_OK)
        throw UsageError(option + "=" + text + ": expected " + ChoiceNames(cpu, " or "));
    } else if (name == "demo") {
      if (cl.mode == Mode::kPreview) throw UsageError("--demo cannot be combined with preview");
      cl.mode = Mode::kDemo;
      // The directory is optional, so the next argument is not claimed as a value. It stays
      // positional and is picked up after the loop, which makes --demo out and --demo=out equal.
      if (attached) {
        if (attached->empty()) throw UsageError("--demo= needs a directory");
        cl.demoDirectory = *attached;
        demoDirectoryGiven = true;
      }
    } else {
      throw UsageError("unknown option " + option);
    }
  }

  // Checked after the loop because options may come in either order: --size=720x480 --format=yc is
  // as good as the reverse.
  if (cl.format == StreamKind::kYc && !cl.size)
    throw UsageError("--format=yc needs --size=WIDTHxHEIGHT");
  if (cl.size && cl.format != StreamKind::kYc)
    throw UsageError("--size applies to raw YC input only (--format=yc)");
  if (frameGiven && cl.mode != Mode::kPreview)
    throw UsageError("--frame applies to: quorvel preview INPUT PNG --frame=N");

  switch (cl.mode) {
    case Mode::kDemo:
      if (formatGiven || cl.size) throw UsageError("--demo makes its own Y4M clip");
      // A directory attached to the option leaves no room for a positional one, so --demo=a b is
      // refused instead of one silently replacing the other.
      if (positional.size() > (demoDirectoryGiven ? 0u : 1u))
        throw UsageError("--demo takes one directory");
      if (!positional.empty()) cl.demoDirectory = positional[0];
      break;
    case Mode::kFilter:
    case Mode::kPreview: {
      const char* syntax = cl.mode == Mode::kFilter ? "quorvel [OPTIONS] INPUT OUTPUT"
                                                    : "quorvel preview [OPTIONS] INPUT PNG";
      if (positional.size() != 2)
        throw UsageError(std::string(positional.size() < 2 ? "missing" : "too many") +
                         " arguments: " + syntax);
      cl.input = positional[0];
      cl.output = positional[1];
      // Caught here rather than by the rename after the whole run.
      if (cl.input.empty()) throw UsageError("INPUT is an empty name (- is standard input)");
      if (cl.output.empty())
        throw UsageError(std::string(cl.mode == Mode::kFilter ? "OUTPUT" : "PNG") +
                         " is an empty name (- is standard output)");
      // Preview is tested first because it writes a PNG whatever --format says of the input. A
      // mismatch is only a warning, kept for the caller, and does not stop the run.
      const std::string warning =
          ExtensionWarning(cl.output, cl.mode == Mode::kPreview      ? OutputFormat::kPng
                                      : cl.format == StreamKind::kYc ? OutputFormat::kYc
                                                                     : OutputFormat::kY4m);
      if (!warning.empty()) cl.warnings.push_back(warning);
      break;
    }
    default:
      break;
  }

  // Judged on the final settings, after every preset and override. At most one of the two warnings
  // is given, the missing preview first; an interlace setting of auto gets none, as the stage may
  // still run.
  if (cl.mode == Mode::kFilter && cl.settings.show_interlace == 1) {
    if (cl.settings.preview != 1)
      cl.warnings.push_back(
          "--show-interlace=1 needs --preview: the interlace view appears only while previewing");
    else if (cl.settings.interlace == QUORVEL_INTERLACE_OFF)
      cl.warnings.push_back("--show-interlace=1 needs --interlace=1 to show the interlace view");
  }
  return cl;
}

// The settings part is generated from the descriptors and the library's defaults, so a setting
// added there appears without a change here; the stream, speed and preview parts are fixed text
// and need editing by hand.
std::string HelpText() {
  std::string text =
      "Usage: quorvel [OPTIONS] INPUT OUTPUT\n"
      "       quorvel preview [OPTIONS] INPUT PNG [--frame=N]\n"
      "       quorvel --demo [DIR]\n"
      "\n"
      "Smooths the luma of a video where the eye won't miss detail, frame by frame.\n"
      "INPUT and OUTPUT are files or - for standard input and output; the output\n"
      "has the input's format. For example:\n"
      "  ffmpeg -i in.mkv -f yuv4mpegpipe - | quorvel - - |\n"
      "    ffmpeg -f yuv4mpegpipe -i - -c:v libx264 out.mkv\n"
      "\n"
      "Filter settings (range, default; a check box given alone, --[no-]NAME, is 1,\n"
      "or 0 with no-):\n";
  const QuorvelSettings defaults = DefaultSettings();
  for (const QuorvelSettingInfo* s : SettingOptions()) {
    // A switch takes 0|1, a choice also its names past on.
    std::string values = s->kind == QUORVEL_SLIDER ? "N" : IsSwitch(*s) ? "0|1" : "";
    if (s->kind == QUORVEL_CHOICE)
      for (int v = IsSwitch(*s) ? 2 : s->minimum; v <= s->maximum; ++v) {
        if (!values.empty()) values += '|';
        values += s->choices[v - s->minimum];
      }
    std::string left = "  --" + std::string(s->name) + "=" + values;
    // Pads to column 30, but keeps at least one space: an entry of 22 characters grows to 30, one
    // of 35 to 36, pushing its range to the right.
    left.resize(std::max<size_t>(left.size() + 1, 30), ' ');
    text += left + RangeText(*s) + ", default " + std::to_string(SettingValue(defaults, *s)) + "\n";
    // The description under it, in the column of the other options' texts.
    std::string description = s->description;
    // Where a Y4M stream's frames get the scan auto goes by.
    if (std::string_view(s->name) == "interlace")
      description +=
          " With a Y4M stream, auto goes by its I tag: Ip off; It, Ib, I? or none on; Im each "
          "FRAME's I parameter.";
    // The indent of 30 and the wrap width of 49 together keep a description within 79 columns.
    for (const std::string& line : Wrap(description, 79 - 30))
      text += std::string(30, ' ') + line + "\n";
  }
  text += "\nPresets:\n" + PresetHelpText();
  text +=
      "\n"
      "Stream options:\n"
      "  --preview                   the host reports that it is not saving, as while\n"
      "                              previewing in the editor (needed for the interlace view)\n"
      "  --format=y4m|yc             input and output format (default y4m)\n"
      "  --size=WxH                  frame size of raw YC: frames of W x H pixels, each\n"
      "                              pixel three little-endian signed 16-bit samples\n"
      "                              y, cb, cr, no header\n"
      "  --progress                  show progress even when stderr is not a terminal\n"
      "  -q, --quiet                 no progress, no summary and no preview report\n"
      "  -f, --force                 write the output even to a terminal\n"
      "\n"
      "Speed (the output is the same for every choice):\n"
      "  --threads=N                 filter on N threads, 1.." +
      std::to_string(Setting("threads").maximum) +
      " (default 0: one per\n"
      "                              core); counts above " +
      std::to_string(kMaxFilterThreads) + ", and 0 on more cores, run\n" +
      "                              on " + std::to_string(kMaxFilterThreads) +
      ". They convert the samples too; reading and\n"
      "                              writing overlap with the filter on threads of\n"
      "                              their own\n"
      "  --cpu=" +
      CpuChoices() +
      "\n"
      "                              the instruction set of the filter's kernels\n"
      "                              (default auto: the best the CPU has); a level the\n"
      "                              CPU lacks runs the best it has\n"
      "\n"
      "Preview picture:\n"
      "  quorvel preview [OPTIONS] INPUT PNG --frame=N\n"
      "                              writes frame N (from 0, default 0) as a 2 x 2 grid:\n"
      "                              input, output / strength view, interlace view\n"
      "                              (combs), each labelled, and reports the frame's\n"
      "                              comb count and interlace judgement\n"
      "\n"
      "Other:\n"
      "  --demo [DIR]                make a sample clip, filter it and write\n"
      "                              DIR/sample.y4m, DIR/filtered.y4m, DIR/compare.png\n"
      "                              (default DIR: out)\n"
      "  -h, --help                  this text\n"
      "  --version                   the version\n"
      "\n"
      "Exit status: 0 success, 1 runtime error (malformed input, I/O), 2 usage error.\n";
  return text;
}

std::string VersionText() {
  return std::string("quorvel ") + QV_VERSION + "\n";
}

}  // namespace quorvel
