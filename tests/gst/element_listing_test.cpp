// gst-inspect-1.0 quorvel against the command: every setting `quorvel --help`
// lists is a property of the same name, range and default, changeable while
// playing; the metadata puts the element among the video effects; the pads
// take exactly the formats the element is meant to.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/gst/gst_test_support.h"

namespace qvgst {
namespace {

struct Property {
  std::string blurb;
  std::string text;  // the lines below the name, joined
};

struct Inspection {
  std::map<std::string, std::string> details;  // "Klass" -> "Filter/Effect/Video"
  std::map<std::string, Property> properties;
  std::map<std::string, std::set<std::string>> template_formats;  // "sink" -> formats
};

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  const size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

Inspection Inspect() {
  const ProcessResult r = RunShell("gst-inspect-1.0 quorvel");
  if (r.status != 0) throw std::runtime_error("gst-inspect-1.0 quorvel failed: " + r.output);
  Inspection in;
  std::istringstream lines(r.output);
  std::string line, section, property, pad;
  const std::regex detail(R"(^  ([A-Z][A-Za-z -]+[a-z])\s{2,}(\S.*)$)");
  const std::regex property_head(R"(^  ([a-z0-9-]+)\s*: (.*)$)");
  const std::regex pad_head(R"(^  (SINK|SRC) template: '([a-z]+)')");
  const std::regex formats(R"(^\s+format: \{ (.*) \}$)");
  std::smatch m;
  while (std::getline(lines, line)) {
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
        in.properties[property].blurb = m[2];
      } else if (!property.empty()) {
        in.properties[property].text += Trim(line) + "\n";
      }
    } else if (section == "Pad Templates:") {
      if (std::regex_search(line, m, pad_head)) {
        pad = m[2];
      } else if (std::regex_match(line, m, formats)) {
        std::string list = m[1];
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
  const std::regex setting(
      R"(^  --([a-z0-9-]+)=(N|0\|1|0\|1\|auto) +(-?\d+)\.\.(-?\d+), default (-?\d+) )");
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

std::string IntegerText(int minimum, int maximum, int default_value) {
  return "Integer. Range: " + std::to_string(minimum) + " - " + std::to_string(maximum) +
         " Default: " + std::to_string(default_value);
}

std::string BooleanText(bool default_value) {
  return std::string("Boolean. Default: ") + (default_value ? "true" : "false");
}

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
  ASSERT_EQ(settings.size(), 13u) << "the command's --help no longer reads as expected";
  for (const HelpSetting& s : settings) {
    SCOPED_TRACE(s.name);
    if (s.takes_auto) {
      // An enum of off (0), on (1) and auto, as the command takes 0, 1 and auto.
      ASSERT_EQ(s.minimum, 0);
      ASSERT_EQ(s.maximum, 1);
      ExpectProperty(in, s.name,
                     std::string("Default: ") + std::to_string(s.default_value) + ", \"" +
                         (s.default_value ? "on" : "off") + "\"");
      const std::string& text = in.properties.at(s.name).text;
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
  const std::regex threads(R"(--threads=N +[^\n]*?(\d+)\.\.(\d+) \(default (\d+))");
  ASSERT_TRUE(std::regex_search(help, m, threads)) << help;
  ExpectProperty(in, "threads", IntegerText(0, std::stoi(m[2]), std::stoi(m[3])));
}

TEST(Inspect, NoOtherPropertiesThanTheSettingsAndGStreamers) {
  const Inspection in = Inspect();
  std::set<std::string> expected = {"name", "parent", "qos", "preview", "threads"};
  for (const HelpSetting& s : HelpSettings(Help())) expected.insert(s.name);
  std::set<std::string> actual;
  for (const auto& [name, property] : in.properties) actual.insert(name);
  EXPECT_EQ(actual, expected);
}

TEST(Inspect, ListedAmongTheVideoEffects) {
  const Inspection in = Inspect();
  EXPECT_EQ(in.details.at("Klass"), "Filter/Effect/Video");
  EXPECT_NE(in.details.at("Long-name"), "");
  EXPECT_NE(in.details.at("Description").find("luma"), std::string::npos);
  // The element from this build, not one installed elsewhere.
  EXPECT_EQ(in.details.at("Filename"), QV_GST_PLUGIN_FILE);
}

TEST(Inspect, PadsTakeTheSupportedFormatsOnly) {
  const Inspection in = Inspect();
  const std::set<std::string> expected = {
      "I420",      "Y42B",      "Y444",      "Y41B",      "GRAY8",     "I420_10LE", "I420_12LE",
      "I422_10LE", "I422_12LE", "Y444_10LE", "Y444_12LE", "Y444_16LE", "GRAY16_LE"};
  ASSERT_EQ(in.template_formats.size(), 2u);
  EXPECT_EQ(in.template_formats.at("sink"), expected);
  EXPECT_EQ(in.template_formats.at("src"), expected);
}

}  // namespace
}  // namespace qvgst
