// SPDX-License-Identifier: BSD-2-Clause
// The filter's properties as OBS's dialog gets them, against the library's
// descriptor: names, kinds, ranges, defaults, labels, tooltips and the
// choices of every setting, the presets as a list; and the texts read from
// the module's locale file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/obs/obs_test_support.h"

namespace qvobs {
namespace {

struct Property {
  std::string name, type, minimum, maximum, step, number, default_value, label, tooltip;
  std::vector<std::pair<std::string, std::string>> items;  // name, value
};

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) f.push_back(field);
  if (!line.empty() && line.back() == '\t') f.push_back("");
  return f;
}

std::vector<Property> ParseProperties(const std::string& output, std::string* name) {
  std::vector<Property> props;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() == 10 && f[0] == "prop") {
      props.push_back(
          {f[1], f[2], f[3], f[4], f[5], f[6], f[7], Unescape(f[8]), Unescape(f[9]), {}});
    } else if (f.size() >= 3 && f[0] == "item" && !props.empty() && props.back().name == f[1]) {
      props.back().items.push_back({Unescape(f[2]), f.size() > 3 ? f[3] : ""});
    } else if (f.size() == 2 && f[0] == "name") {
      *name = f[1];
    }
  }
  return props;
}

std::string PresetTooltip(const std::string& prefix) {
  std::string text = prefix +
                     "Sets the settings a kind of footage needs and leaves the others as they "
                     "are; the list then returns to its first line, so that a setting changed "
                     "afterwards is kept.";
  for (int i = 0; i < quorvel_preset_count(); ++i)
    text += std::string("\n") + quorvel_preset_info(i)->name + ": " +
            quorvel_preset_info(i)->description;
  return text;
}

// Checks the properties against the descriptor, every text with `prefix`
// before it (the locale file's texts are the descriptor's).
void ExpectDescriptor(const std::vector<Property>& props, const std::string& prefix) {
  ASSERT_EQ(props.size(), size_t(quorvel_setting_count() + 1));
  const Property& preset = props[0];
  EXPECT_EQ(preset.name, "preset");
  EXPECT_EQ(preset.type, "list-string");
  EXPECT_EQ(preset.default_value, "");
  EXPECT_EQ(preset.label, prefix + "Preset");
  EXPECT_EQ(preset.tooltip, PresetTooltip(prefix));
  ASSERT_EQ(preset.items.size(), size_t(quorvel_preset_count() + 1));
  EXPECT_EQ(preset.items[0].second, "");
  for (int i = 0; i < quorvel_preset_count(); ++i) {
    EXPECT_EQ(preset.items[i + 1].first, prefix + quorvel_preset_info(i)->name);
    EXPECT_EQ(preset.items[i + 1].second, quorvel_preset_info(i)->name);
  }
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo& info = *quorvel_setting_info(i);
    const Property& p = props[i + 1];
    SCOPED_TRACE(info.name);
    EXPECT_EQ(p.name, info.name);
    EXPECT_EQ(p.label, prefix + info.label);
    EXPECT_EQ(p.tooltip, prefix + info.description);
    const bool threads = std::string(info.name) == "threads";
    // The filter starts on a few threads, leaving the rest to the encoder.
    EXPECT_EQ(p.default_value, std::to_string(threads ? 4 : info.default_value));
    if (info.kind == QUORVEL_CHECK) {
      EXPECT_EQ(p.type, "bool");
    } else if (info.kind == QUORVEL_CHOICE) {
      EXPECT_EQ(p.type, "list-int");
      ASSERT_EQ(p.items.size(), size_t(info.maximum - info.minimum + 1));
      for (int v = info.minimum; v <= info.maximum; ++v) {
        EXPECT_EQ(p.items[v - info.minimum].first, prefix + info.choices[v - info.minimum]);
        EXPECT_EQ(p.items[v - info.minimum].second, std::to_string(v));
      }
    } else {
      EXPECT_EQ(p.type, "int");
      EXPECT_EQ(p.minimum, std::to_string(info.minimum));
      EXPECT_EQ(p.maximum, std::to_string(info.maximum));
      EXPECT_EQ(p.step, "1");
      EXPECT_EQ(p.number, threads ? "scroller" : "slider");
    }
  }
}

TEST(ObsProperties, AreTheDescriptorsWithTheLibrarysTexts) {
  const HostRun run = RunHost("properties\n");
  if (run.no_display) GTEST_SKIP() << "libobs cannot start a display here: " << run.output;
  ASSERT_EQ(run.status, 0) << run.output;
  std::string name;
  ExpectDescriptor(ParseProperties(run.output, &name), "");
  EXPECT_EQ(name, "Luma smoothing (quorvel)");
}

// Every text comes from the locale file when it has it: a file whose every
// value is marked shows the marks, line breaks and quotes included.
TEST(ObsProperties, TextsComeFromTheLocaleFile) {
  const std::string ini = ReadFile(DataDir() + "/locale/en-US.ini");
  ASSERT_NE(ini.find("blur-threshold=\"Blur threshold\"\n"), std::string::npos) << ini;
  std::string marked;
  std::istringstream in(ini);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("=\"");
    marked += (line[0] == '#' || at == std::string::npos ? line : line.insert(at + 2, "X ")) + "\n";
  }
  TempDir dir;
  std::filesystem::create_directories(dir / "locale");
  WriteFile(dir / "locale/en-US.ini", marked);
  const HostRun run = RunHost("properties\n", dir.path());
  if (run.no_display) GTEST_SKIP() << "libobs cannot start a display here: " << run.output;
  ASSERT_EQ(run.status, 0) << run.output;
  std::string name;
  ExpectDescriptor(ParseProperties(run.output, &name), "X ");
  EXPECT_EQ(name, "X Luma smoothing (quorvel)");

  // Without a locale file the module still says the same in English.
  TempDir empty;
  const HostRun bare = RunHost("properties\n", empty.path());
  ASSERT_EQ(bare.status, 0) << bare.output;
  ExpectDescriptor(ParseProperties(bare.output, &name), "");
}

}  // namespace
}  // namespace qvobs
