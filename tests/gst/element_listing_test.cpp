// SPDX-License-Identifier: BSD-2-Clause
// gst-inspect-1.0 quorvel against the command and the library's descriptor:
// every setting `quorvel --help` lists is a property of the same name, range
// and default, changeable while playing; every setting of the descriptor is a
// property of its name, range, default, label, description and choices; the
// metadata puts the element among the video effects; the pads take exactly
// the formats the element is meant to.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <quorvel/quorvel.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/gst/gst_test_support.h"

namespace qvgst {
namespace {

// The text keeps one trimmed line per line of the listing, each ended by a newline, so a test can
// look for a piece of it or for a line that starts in a certain way.
struct Property {
  std::string blurb;
  std::string text;  // the lines below the name, joined
};

// Each map is keyed by the name as printed. The factory's and the plugin's details share one map,
// so a name that appears in both sections keeps the value printed last.
struct Inspection {
  std::map<std::string, std::string> details;  // "Klass" -> "Filter/Effect/Video"
  std::map<std::string, Property> properties;
  std::map<std::string, std::set<std::string>> template_formats;  // "sink" -> formats
};

// Strips spaces only, not tabs. A string that is empty or all spaces has no first character to
// keep; without the check for npos, substr would throw.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  const size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Reads the listing line by line and remembers where it is: the section, then the property or the
// pad that the following lines belong to. A failing program throws, so a test never compares
// against an empty listing.
Inspection Inspect() {
  const ProcessResult r = RunOutsideProgram("gst-inspect-1.0 quorvel", true);
  if (r.status != 0) throw std::runtime_error("gst-inspect-1.0 quorvel failed: " + r.output);
  Inspection in;
  std::istringstream lines(r.output);
  std::string line, section, property, pad;
  // Two or more spaces end the name, so a name may hold single spaces itself: "  Long-name    Some
  // text" gives "Long-name" and "Some text".
  const std::regex detail(R"(^  ([A-Z][A-Za-z -]+[a-z])\s{2,}(\S.*)$)");
  // Exactly two spaces may stand before a property's name. The lines that describe it are indented
  // further and so do not match as a new property.
  const std::regex property_head(R"(^  ([a-z0-9-]+)\s*: (.*)$)");
  const std::regex pad_head(R"(^  (SINK|SRC) template: '([a-z]+)')");
  const std::regex formats(R"(^\s+format: \{ (.*) \}$)");
  std::smatch m;
  while (std::getline(lines, line)) {
    // A line that starts in the first column opens a section. Blank lines go on to the branches
    // below.
    if (!line.empty() && line[0] != ' ') {
      section = line;
      continue;
    }
    if ((section == "Factory Details:" || section == "Plugin Details:") &&
        std::regex_match(line, m, detail)) {
      in.details[m[1]] = m[2];
    } else if (section == "Element Properties:") {
      if (std::regex_match(line, m, property_head)) {
        property = m[1];
        // This also makes the entry, so a property with no lines below it is still counted as
        // listed.
        in.properties[property].blurb = m[2];
      } else if (!property.empty()) {
        // Lines ahead of the first property belong to nothing and are skipped. The newline after
        // each line is what the count of an enum's values relies on later.
        in.properties[property].text += Trim(line) + "\n";
      }
    } else if (section == "Pad Templates:") {
      if (std::regex_search(line, m, pad_head)) {
        // The formats come on later lines that do not name their pad, so it is kept until the next
        // template's head.
        pad = m[2];
      } else if (std::regex_match(line, m, formats)) {
        std::string list = m[1];
        // "(string)I420, (string)NV12" gives I420 and NV12. Several format lists under one pad are
        // merged into one set, where a repeated format counts once.
        const std::regex item(R"(\(string\)([A-Za-z0-9_]+))");
        for (auto it = std::sregex_iterator(list.begin(), list.end(), item);
             it != std::sregex_iterator(); ++it) {
          in.template_formats[pad].insert((*it)[1]);
        }
      }
    }
  }
  return in;
}

// One setting of `quorvel --help`: "  --blur-threshold=N   0..100, default 50 ...".
struct HelpSetting {
  std::string name;
  // True for "0|1|auto" as well as for "0|1", so takes_auto has to be looked at first.
  bool check_box;
  bool takes_auto;  // "0|1|auto"
  int minimum, maximum, default_value;
};

std::string Help() {
  const ProcessResult r = RunShell(CommandPath() + " --help");
  if (r.status != 0) throw std::runtime_error("quorvel --help failed: " + r.output);
  return r.output;
}

std::vector<HelpSetting> HelpSettings(const std::string& help) {
  std::vector<HelpSetting> settings;
  // "  --blur-threshold=N   0..100, default 50" gives the name blur-threshold, the kind N and the
  // numbers 0, 100 and 50. An option without "=" or with its default in brackets, as --preview and
  // --threads are read below, does not match and is left out.
  const std::regex setting(
      R"(^  --([a-z0-9-]+)=(N|0\|1|0\|1\|auto) +(-?\d+)\.\.(-?\d+), default (-?\d+)\b)");
  std::istringstream lines(help);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, setting)) {
      settings.push_back({m[1], m[2] != "N", m[2] == "0|1|auto", std::stoi(m[3]), std::stoi(m[4]),
                          std::stoi(m[5])});
    }
  }
  return settings;
}

const char kPlaying[] = "changeable in NULL, READY, PAUSED or PLAYING state";

// Worded as gst-inspect-1.0 prints an integer property: 0, 100 and 50 give "Integer. Range: 0 -
// 100 Default: 50".
std::string IntegerText(int minimum, int maximum, int default_value) {
  return "Integer. Range: " + std::to_string(minimum) + " - " + std::to_string(maximum) +
         " Default: " + std::to_string(default_value);
}

std::string BooleanText(bool default_value) {
  return std::string("Boolean. Default: ") + (default_value ? "true" : "false");
}

// Looks for `type` anywhere in the property's text. The ASSERT for a missing property leaves only
// this function; the calling test is marked as failed but carries on.
void ExpectProperty(const Inspection& in, const std::string& name, const std::string& type) {
  const auto it = in.properties.find(name);
  ASSERT_NE(it, in.properties.end()) << "no property " << name;
  EXPECT_NE(it->second.text.find(type), std::string::npos)
      << name << ": expected '" << type << "' in\n"
      << it->second.text;
  EXPECT_NE(it->second.text.find(kPlaying), std::string::npos) << name << ":\n" << it->second.text;
  EXPECT_FALSE(it->second.blurb.empty()) << name;
}

TEST(Inspect, EverySettingOfTheCommandIsAProperty) {
  const Inspection in = Inspect();
  const std::vector<HelpSetting> settings = HelpSettings(Help());
  // Lines the pattern does not match are dropped silently, so without this count a reworded help
  // could leave the loop with little or nothing to check.
  ASSERT_EQ(settings.size(), 13u) << "the command's --help no longer reads as expected";
  for (const HelpSetting& s : settings) {
    SCOPED_TRACE(s.name);
    if (s.takes_auto) {
      // An enum of off (0), on (1) and auto (2), as the command takes them.
      ASSERT_EQ(s.minimum, 0);
      ASSERT_EQ(s.maximum, 2);
      // A default of 1 is expected as: Default: 1, "on".
      ExpectProperty(in, s.name,
                     std::string("Default: ") + std::to_string(s.default_value) + ", \"" +
                         (s.default_value ? "on" : "off") + "\"");
      const std::string& text = in.properties.at(s.name).text;
      // The space after each name keeps a longer name with the same beginning from matching.
      for (const char* value : {"(0): off ", "(1): on ", "(2): auto "})
        EXPECT_NE(text.find(value), std::string::npos) << value << " in\n" << text;
    } else if (s.check_box) {
      ASSERT_EQ(s.minimum, 0);
      ASSERT_EQ(s.maximum, 1);
      ExpectProperty(in, s.name, BooleanText(s.default_value == 1));
    } else {
      ExpectProperty(in, s.name, IntegerText(s.minimum, s.maximum, s.default_value));
    }
  }
}

TEST(Inspect, PreviewAndThreadsAsTheCommandHasThem) {
  const Inspection in = Inspect();
  const std::string help = Help();
  // Without --preview the command answers "saving": preview is off by default.
  ASSERT_NE(help.find("  --preview "), std::string::npos);
  ExpectProperty(in, "preview", BooleanText(false));
  std::smatch m;
  // The text before the range may not cross a line end, so the numbers come from the line of
  // --threads itself. "0..64 (default 0" would give 64 as the maximum and 0 as the default.
  const std::regex threads(R"(--threads=N +[^\n]*?(\d+)\.\.(\d+) \(default (\d+))");
  ASSERT_TRUE(std::regex_search(help, m, threads)) << help;
  ExpectProperty(in, "threads", IntegerText(0, std::stoi(m[2]), std::stoi(m[3])));
}

// gst-inspect-1.0 shows each property's blurb, type, range, default and an
// enum's values, but not its nick: that is read from the element's class.
TEST(Inspect, EverySettingOfTheLibraryIsAProperty) {
  const Inspection in = Inspect();
  // The instance keeps its class, and with it the property specs read below, in use until the
  // unref at the end.
  GstElement* element = gst_element_factory_make("quorvel", nullptr);
  ASSERT_NE(element, nullptr);
  GObjectClass* element_class = G_OBJECT_GET_CLASS(element);
  ASSERT_EQ(quorvel_setting_count(), 16);
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo& info = *quorvel_setting_info(i);
    SCOPED_TRACE(info.name);
    const auto it = in.properties.find(info.name);
    ASSERT_NE(it, in.properties.end()) << "no property " << info.name;
    // The blurb was read from the property's first line alone, so a description that holds a line
    // break would not compare equal.
    EXPECT_EQ(it->second.blurb, info.description);
    const std::string& text = it->second.text;
    EXPECT_NE(text.find(kPlaying), std::string::npos) << text;

    // The spec belongs to the class and is not released here.
    GParamSpec* property = g_object_class_find_property(element_class, info.name);
    ASSERT_NE(property, nullptr);
    EXPECT_STREQ(g_param_spec_get_nick(property), info.label);
    EXPECT_STREQ(g_param_spec_get_blurb(property), info.description);
    switch (info.kind) {
      case QUORVEL_SLIDER:
        EXPECT_NE(text.find(IntegerText(info.minimum, info.maximum, info.default_value)),
                  std::string::npos)
            << text;
        // The type is asserted before the casts below, which read fields that only an integer spec
        // has.
        ASSERT_TRUE(G_IS_PARAM_SPEC_INT(property));
        EXPECT_EQ(G_PARAM_SPEC_INT(property)->minimum, info.minimum);
        EXPECT_EQ(G_PARAM_SPEC_INT(property)->maximum, info.maximum);
        EXPECT_EQ(G_PARAM_SPEC_INT(property)->default_value, info.default_value);
        break;
      case QUORVEL_CHECK:
        ASSERT_EQ(info.minimum, 0);
        ASSERT_EQ(info.maximum, 1);
        EXPECT_NE(text.find(BooleanText(info.default_value == 1)), std::string::npos) << text;
        ASSERT_TRUE(G_IS_PARAM_SPEC_BOOLEAN(property));
        break;
      case QUORVEL_CHOICE: {
        ASSERT_NE(info.choices, nullptr);
        // Choices are stored from the minimum on, so value v has the name choices[v - minimum]:
        // with a minimum of 1, the value 2 is choices[1].
        const std::string default_text = "Default: " + std::to_string(info.default_value) + ", \"" +
                                         info.choices[info.default_value - info.minimum] + "\"";
        EXPECT_NE(text.find(default_text), std::string::npos) << default_text << " in\n" << text;
        // Each choice by its value and name, and no other value.
        int listed = 0;
        // Counts the lines that begin with a bracket, one for each value of the enum. A range of 0
        // to 2 must give three.
        for (size_t at = text.find("\n("); at != std::string::npos; at = text.find("\n(", at + 1))
          ++listed;
        EXPECT_EQ(listed, info.maximum - info.minimum + 1) << text;
        ASSERT_TRUE(G_IS_PARAM_SPEC_ENUM(property));
        GEnumClass* values = G_PARAM_SPEC_ENUM(property)->enum_class;
        // The same number of values as the range, together with each value of the range found
        // below, leaves no room for another.
        EXPECT_EQ(values->n_values, guint(info.maximum - info.minimum + 1));
        for (int v = info.minimum; v <= info.maximum; ++v) {
          const char* choice = info.choices[v - info.minimum];
          std::string line = "(";
          line += std::to_string(v) + "): " + choice + " ";
          EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
          const GEnumValue* value = g_enum_get_value(values, v);
          ASSERT_NE(value, nullptr) << v;
          EXPECT_STREQ(value->value_nick, choice);
        }
        EXPECT_EQ(G_PARAM_SPEC_ENUM(property)->default_value, info.default_value);
        break;
      }
      // A new kind of setting fails here until its checks are written, instead of passing
      // unchecked.
      default:
        ADD_FAILURE() << "a kind of setting the test does not know: " << info.kind;
    }
  }
  gst_object_unref(element);
}

TEST(Inspect, NoOtherPropertiesThanTheSettingsAndGStreamers) {
  const Inspection in = Inspect();
  // The sets are compared whole, so a missing property fails as much as an extra one. A setting
  // that both the help and the descriptor name is held once.
  std::set<std::string> expected = {"name", "parent", "qos", "preview", "threads"};
  for (const HelpSetting& s : HelpSettings(Help())) expected.insert(s.name);
  for (int i = 0; i < quorvel_setting_count(); ++i) expected.insert(quorvel_setting_info(i)->name);
  std::set<std::string> actual;
  for (const auto& [name, property] : in.properties) actual.insert(name);
  EXPECT_EQ(actual, expected);
}

TEST(Inspect, ListedAmongTheVideoEffects) {
  const Inspection in = Inspect();
  // A detail that is not listed makes at() throw, which fails the test.
  EXPECT_EQ(in.details.at("Klass"), "Filter/Effect/Video");
  // Pitivi's effect search finds an element by its long name only.
  EXPECT_NE(in.details.at("Long-name").find("quorvel"), std::string::npos)
      << in.details.at("Long-name");
  EXPECT_NE(in.details.at("Description").find("luma"), std::string::npos);
  // The element from this build, not one installed elsewhere.
  EXPECT_EQ(in.details.at("Filename"), QV_GST_PLUGIN_FILE);
}

TEST(Inspect, PadsTakeTheSupportedFormatsOnly) {
  const Inspection in = Inspect();
  const std::set<std::string> expected = {
      "I420",      "Y42B",      "Y444",      "Y41B",      "GRAY8",     "I420_10LE", "I420_12LE",
      "I422_10LE", "I422_12LE", "Y444_10LE", "Y444_12LE", "Y444_16LE", "GRAY16_LE", "NV12",
      "NV21",      "P010_10LE", "P012_LE",   "P016_LE",   "YUY2",      "UYVY",      "YVYU",
      "RGBA",      "RGBx",      "BGRA",      "BGRx"};
  // Exactly the two pads read below, so a further template with a format list would fail here.
  ASSERT_EQ(in.template_formats.size(), 2u);
  EXPECT_EQ(in.template_formats.at("sink"), expected);
  EXPECT_EQ(in.template_formats.at("src"), expected);
}

}  // namespace
}  // namespace qvgst
