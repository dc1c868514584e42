// The filter's descriptions against the command's options: what
// `melt -query filter=quorvel` prints, the properties a new filter carries,
// the Kdenlive effect description and the Shotcut filter folder must each
// name exactly the filter's properties, with the command's ranges and
// defaults.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "tests/mlt/mlt_test_support.h"

namespace qvmlt {
namespace {

struct Range {
  int minimum = -1, maximum = -1, default_value = -1;
  bool check_box = false;
  bool takes_auto = false;  // a check box that also takes "auto" (interlace)
  bool operator==(const Range&) const = default;
};
using Ranges = std::map<std::string, Range>;

std::ostream& operator<<(std::ostream& out, const Ranges& ranges) {
  for (const auto& [name, s] : ranges) {
    out << "\n  " << name << " " << s.minimum << ".." << s.maximum << " default " << s.default_value
        << (s.check_box ? " check box" : " slider") << (s.takes_auto ? " or auto" : "");
  }
  return out;
}

// The command's --help: the 13 settings with range and default; preview, a
// check box off by default; threads up to the command's limit, 0 (its
// default) for one per core.
Ranges CommandRanges() {
  const ProcessResult help = RunShell(Quote(CommandPath()) + " --help");
  EXPECT_EQ(help.status, 0) << help.output;
  Ranges ranges;
  const std::regex setting(
      R"re(^  --([a-z0-9-]+)=(N|0\|1|0\|1\|auto) +(\d+)\.\.(\d+), default (\d+) )re");
  const std::regex threads(R"re(--threads=N .*, 1\.\.(\d+) \(default (\d+))re");
  std::istringstream lines(help.output);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, setting)) {
      ranges[m[1]] = {std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), m[2] != "N",
                      m[2] == "0|1|auto"};
    } else if (std::regex_search(line, m, threads)) {
      ranges["threads"] = {0, std::stoi(m[1]), std::stoi(m[2]), false};
    }
  }
  EXPECT_EQ(ranges.size(), 14u) << "the command's --help changed:" << ranges;
  ranges["preview"] = {0, 1, 0, true};
  return ranges;
}

// `melt -query` prints the metadata as YAML; each parameter's keys follow
// its identifier.
TEST(Description, MeltQueryListsEveryPropertyWithItsRangeAndDefault) {
  const ProcessResult r = RunMelt("-query filter=quorvel");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("identifier: quorvel"), std::string::npos) << r.output;
  Ranges ranges;
  std::string current;
  std::istringstream lines(r.output.substr(r.output.find("parameters:")));
  std::string line;
  std::smatch m;
  const std::regex identifier(R"re(^  - identifier: (\S+)$)re"), key(R"re(^    (\w+): (\S+)$)re"),
      value(R"re(^      - (\S+)$)re");
  // A string with the values 0, 1 and auto is a check box that takes auto.
  std::map<std::string, std::string> values;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, identifier)) {
      current = m[1];
      ranges[current];
    } else if (!current.empty() && std::regex_match(line, m, key)) {
      Range& s = ranges[current];
      if (m[1] == "minimum") s.minimum = std::stoi(m[2]);
      if (m[1] == "maximum") s.maximum = std::stoi(m[2]);
      if (m[1] == "default") s.default_value = std::stoi(m[2]);
      if (m[1] == "type") s.check_box = m[2] == "boolean";
    } else if (!current.empty() && std::regex_match(line, m, value)) {
      values[current] += std::string(m[1]) + ";";
    }
  }
  for (const auto& [name, list] : values) {
    EXPECT_EQ(list, "0;1;auto;") << name;
    Range& s = ranges[name];
    s = {0, 1, s.default_value, true, list == "0;1;auto;"};
  }
  EXPECT_EQ(ranges, CommandRanges()) << "melt -query filter=quorvel:" << ranges;
}

// A new filter carries every default on its properties, as MLT's XML
// consumer writes them out.
TEST(Description, ANewFilterCarriesTheDefaults) {
  const ProcessResult r = RunMelt("-silent -quiet color:black out=1 -filter quorvel -consumer xml");
  ASSERT_EQ(r.status, 0) << r.output;
  const size_t filter = r.output.find("<filter");
  ASSERT_NE(filter, std::string::npos) << r.output;
  const std::string xml = r.output.substr(filter, r.output.find("</filter>") - filter);
  for (const auto& [name, range] : CommandRanges()) {
    const std::string property =
        "<property name=\"" + name + "\">" + std::to_string(range.default_value) + "</property>";
    EXPECT_NE(xml.find(property), std::string::npos) << property << " missing in " << xml;
  }
}

std::map<std::string, std::string> Attributes(const std::string& tag) {
  std::map<std::string, std::string> attributes;
  const std::regex attribute(R"re(([\w.-]+)="([^"]*)")re");
  for (std::sregex_iterator i(tag.begin(), tag.end(), attribute), end; i != end; ++i) {
    attributes[(*i)[1]] = (*i)[2];
  }
  return attributes;
}

TEST(Description, KdenliveEffectParsesAndNamesTheFiltersProperties) {
  const std::string path = std::string(QV_SOURCE_DIR) + "/mlt/kdenlive/quorvel.xml";
  const ProcessResult lint = RunShell("xmllint --noout " + Quote(path));
  ASSERT_EQ(lint.status, 0) << lint.output;
  const std::string xml = ReadFile(path);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(xml, m, std::regex(R"re(<effect\s[^>]*>)re")));
  const auto effect = Attributes(m[0]);
  EXPECT_EQ(effect.at("tag"), "quorvel");
  EXPECT_EQ(effect.at("id"), "quorvel");

  Ranges ranges;
  const std::regex parameter(R"re(<parameter\s[^>]*>)re");
  for (std::sregex_iterator i(xml.begin(), xml.end(), parameter), end; i != end; ++i) {
    const auto a = Attributes((*i)[0]);
    const std::string& type = a.at("type");
    Range s;
    s.default_value = std::stoi(a.at("default"));
    if (type == "bool") {
      s = {0, 1, s.default_value, true};
    } else if (type == "list") {
      EXPECT_EQ(a.at("paramlist"), "0;1;auto") << a.at("name");
      s = {0, 1, s.default_value, true, a.at("paramlist") == "0;1;auto"};
    } else {
      EXPECT_TRUE(type == "animated" || type == "constant") << a.at("name") << ": " << type;
      s.minimum = std::stoi(a.at("min"));
      s.maximum = std::stoi(a.at("max"));
    }
    EXPECT_FALSE(ranges.count(a.at("name"))) << a.at("name") << " twice";
    ranges[a.at("name")] = s;
  }
  EXPECT_EQ(ranges, CommandRanges()) << path << ":" << ranges;
}

// Shotcut's folder: the metadata names the service, the panel has a slider
// or a check box per property, with the range and the default.
TEST(Description, ShotcutFilterFolderNamesTheFiltersProperties) {
  const std::string folder = std::string(QV_SOURCE_DIR) + "/mlt/shotcut/quorvel/";
  EXPECT_NE(ReadFile(folder + "meta.qml").find("mlt_service: 'quorvel'"), std::string::npos);
  EXPECT_NE(ReadFile(folder + "meta.qml").find("qml: 'ui.qml'"), std::string::npos);
  const std::string ui = ReadFile(folder + "ui.qml");
  Ranges ranges;
  std::smatch m;
  const std::regex slider(
      R"re(Shotcut\.SliderSpinner \{\s+id: (\w+)_control\s+minimumValue: (\d+)\s+maximumValue: (\d+)\s+decimals: 0\s+onValueChanged: filter\.set\("([\w-]+)", value\))re");
  const std::regex check_box(
      R"re(CheckBox \{\s+id: (\w+)_control\s+onClicked: filter\.set\("([\w-]+)", checked \? 1 : 0\))re");
  auto default_of = [&ui](const std::string& id) {
    std::smatch d;
    const std::regex line("property int " + id + R"re(_default: (\d+))re");
    return std::regex_search(ui, d, line) ? std::stoi(d[1]) : -1;
  };
  for (std::sregex_iterator i(ui.begin(), ui.end(), slider), end; i != end; ++i) {
    ranges[(*i)[4]] = {std::stoi((*i)[2]), std::stoi((*i)[3]), default_of((*i)[1]), false};
  }
  for (std::sregex_iterator i(ui.begin(), ui.end(), check_box), end; i != end; ++i) {
    ranges[(*i)[2]] = {0, 1, default_of((*i)[1]), true};
  }
  // Off, on and auto: a list whose entries set 0, 1 and auto.
  const std::regex choice(
      R"re(ComboBox \{\s+id: (\w+)_control\s+model: \[qsTr\('Off'\), qsTr\('On'\), qsTr\('Auto'\)\]\s+onActivated: filter\.set\("([\w-]+)", \["0", "1", "auto"\]\[currentIndex\]\))re");
  for (std::sregex_iterator i(ui.begin(), ui.end(), choice), end; i != end; ++i) {
    ranges[(*i)[2]] = {0, 1, default_of((*i)[1]), true, true};
  }
  EXPECT_EQ(ranges, CommandRanges()) << "ui.qml:" << ranges;
  ASSERT_TRUE(
      std::regex_search(ui, m, std::regex(R"re(property var defaultParameters: \[([^\]]*)\])re")));
  const std::string list = m[1];
  std::map<std::string, int> presets;
  const std::regex quoted(R"re("([\w-]+)")re");
  for (std::sregex_iterator i(list.begin(), list.end(), quoted), end; i != end; ++i) {
    ++presets[(*i)[1]];
  }
  std::map<std::string, int> expected;
  for (const auto& [name, range] : CommandRanges()) expected[name] = 1;
  EXPECT_EQ(presets, expected) << "the presets do not keep every property once";
}

}  // namespace
}  // namespace qvmlt
