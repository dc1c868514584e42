// SPDX-License-Identifier: BSD-2-Clause
// The filter's descriptions against the library's descriptor: what
// `melt -query filter=quorvel` prints, the metadata file, the properties a
// new filter carries, the Kdenlive effect description and the Shotcut filter
// folder must each name exactly the descriptor's settings (the editors all
// but the instruction set), with their ranges or choices, defaults, labels
// and descriptions.
#include <framework/mlt.h>
#include <gtest/gtest.h>
#include <quorvel/quorvel.h>

#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/mlt/mlt_test_support.h"

namespace qvmlt {
namespace {

// A setting as a description shows it. A choice has no range: its entries
// in order, and its default by name. label and description stay empty where
// a comparison leaves the texts out.
struct Described {
  std::string kind;  // "slider", "check box" or "choice"
  std::string minimum, maximum, default_value;
  std::vector<std::string> choices;
  std::string label, description;
  bool operator==(const Described&) const = default;
};
using Descriptions = std::map<std::string, Described>;

std::ostream& operator<<(std::ostream& out, const Descriptions& settings) {
  for (const auto& [name, s] : settings) {
    out << "\n  " << name << ": " << s.kind << " " << s.minimum << ".." << s.maximum << " default "
        << s.default_value;
    for (const std::string& c : s.choices) out << " [" << c << "]";
    if (!s.label.empty()) out << "\n    label: " << s.label;
    if (!s.description.empty()) out << "\n    description: " << s.description;
  }
  return out;
}

enum class Texts { kCompared, kLeftOut };

// The instruction set is for measuring the filter, not for editing: the
// editors leave it out. Every other setting, preview and threads too, is
// theirs.
const std::set<std::string> kNotInEditors = {"cpu"};

// The descriptor's settings but those `left_out`.
Descriptions Descriptor(Texts texts, const std::set<std::string>& left_out = {}) {
  Descriptions settings;
  EXPECT_EQ(quorvel_setting_count(), 16);
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo& info = *quorvel_setting_info(i);
    if (left_out.count(info.name)) continue;
    Described& s = settings[info.name];
    if (info.kind == QUORVEL_CHOICE) {
      s.kind = "choice";
      for (int v = info.minimum; v <= info.maximum; ++v) {
        s.choices.push_back(info.choices[v - info.minimum]);
      }
      s.default_value = info.choices[info.default_value - info.minimum];
    } else {
      s.kind = info.kind == QUORVEL_CHECK ? "check box" : "slider";
      s.minimum = std::to_string(info.minimum);
      s.maximum = std::to_string(info.maximum);
      s.default_value = std::to_string(info.default_value);
    }
    if (texts == Texts::kCompared) {
      s.label = info.label;
      s.description = info.description;
    }
  }
  return settings;
}

// An editor's list entries: each names its choice, or gives its number,
// which the filter takes as well; `shown` are the entries' texts, which must
// be the choices' names (capitals aside). The entries become the choices'
// names, and the default the name of the entry it is.
void ReadChoices(const std::string& setting, const std::vector<std::string>& entries,
                 const std::vector<std::string>& shown, Described* s) {
  const QuorvelSettingInfo* info = nullptr;
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    if (setting == quorvel_setting_info(i)->name) info = quorvel_setting_info(i);
  }
  s->kind = "choice";
  if (!info || !info->choices) {
    s->choices = entries;
    ADD_FAILURE() << setting << " is a list, but not a choice of the descriptor";
    return;
  }
  ASSERT_EQ(shown.size(), entries.size()) << setting;
  std::string default_value = s->default_value;
  for (size_t i = 0; i < entries.size(); ++i) {
    const int number = info->minimum + static_cast<int>(i);
    const bool known = number <= info->maximum;
    const std::string name = known ? info->choices[i] : entries[i];
    EXPECT_TRUE(known && (entries[i] == name || entries[i] == std::to_string(number)))
        << setting << ": entry " << i << " is " << entries[i] << ", not " << name << " or "
        << number;
    std::string lower = shown[i];
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower, name) << setting << ": entry " << i << " is shown as " << shown[i];
    if (s->default_value == entries[i]) default_value = name;
    s->choices.push_back(name);
  }
  s->default_value = default_value;
}

// melt finds the metadata and prints it as YAML; each parameter's keys
// follow its identifier, a choice's names after `values:`.
TEST(Description, MeltQueryListsEverySettingWithItsRangeAndDefault) {
  const ProcessResult r = RunMelt("-query filter=quorvel");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("identifier: quorvel"), std::string::npos) << r.output;
  Descriptions settings;
  std::string current;
  std::istringstream lines(r.output.substr(r.output.find("parameters:")));
  std::string line;
  std::smatch m;
  const std::regex identifier(R"re(^  - identifier: (\S+)$)re"), key(R"re(^    (\w+): (\S+)$)re"),
      value(R"re(^      - (\S+)$)re");
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, identifier)) {
      current = m[1];
      settings[current];
    } else if (!current.empty() && std::regex_match(line, m, key)) {
      Described& s = settings[current];
      if (m[1] == "minimum") s.minimum = m[2];
      if (m[1] == "maximum") s.maximum = m[2];
      if (m[1] == "default") s.default_value = m[2];
      if (m[1] == "type") {
        s.kind = m[2] == "boolean" ? "check box" : m[2] == "string" ? "choice" : "slider";
      }
    } else if (!current.empty() && std::regex_match(line, m, value)) {
      settings[current].choices.push_back(m[1]);
    }
  }
  EXPECT_EQ(settings, Descriptor(Texts::kLeftOut)) << "melt -query filter=quorvel:" << settings;
}

// The metadata file as MLT reads it, texts and all: the built copy melt
// reads and the source file are the same file.
TEST(Description, MetadataNamesEverySettingWithTheDescriptorsTexts) {
  const std::string path = std::string(QV_SOURCE_DIR) + "/mlt/filter_quorvel.yml";
  EXPECT_EQ(ReadFile(QV_MLT_METADATA_FILE), ReadFile(path));
  mlt_properties yaml = mlt_properties_parse_yaml(path.c_str());
  ASSERT_NE(yaml, nullptr) << path;
  EXPECT_STREQ(mlt_properties_get(yaml, "identifier"), "quorvel");
  mlt_properties parameters =
      static_cast<mlt_properties>(mlt_properties_get_data(yaml, "parameters", nullptr));
  ASSERT_NE(parameters, nullptr) << path << " has no parameters";
  Descriptions settings;
  for (int i = 0; i < mlt_properties_count(parameters); ++i) {
    mlt_properties p =
        static_cast<mlt_properties>(mlt_properties_get_data_at(parameters, i, nullptr));
    ASSERT_NE(p, nullptr) << "parameter " << i;
    auto get = [p](const char* key) {
      const char* v = mlt_properties_get(p, key);
      return std::string(v ? v : "");
    };
    const std::string name = get("identifier");
    EXPECT_FALSE(settings.count(name)) << name << " twice";
    Described& s = settings[name];
    const std::string type = get("type");
    s.kind = type == "boolean" ? "check box" : type == "string" ? "choice" : "slider";
    EXPECT_TRUE(type == "boolean" || type == "string" || type == "integer") << name << ": " << type;
    if (type == "string") {
      mlt_properties values =
          static_cast<mlt_properties>(mlt_properties_get_data(p, "values", nullptr));
      for (int k = 0; values && k < mlt_properties_count(values); ++k) {
        s.choices.push_back(mlt_properties_get_value(values, k));
      }
    } else {
      s.minimum = get("minimum");
      s.maximum = get("maximum");
    }
    s.default_value = get("default");
    s.label = get("title");
    s.description = get("description");
  }
  mlt_properties_close(yaml);
  EXPECT_EQ(settings, Descriptor(Texts::kCompared)) << path << ":" << settings;
}

// A new filter carries every default on its properties, as numbers, as
// MLT's XML consumer writes them out.
TEST(Description, ANewFilterCarriesTheDefaults) {
  const ProcessResult r = RunMelt("-silent -quiet color:black out=1 -filter quorvel -consumer xml");
  ASSERT_EQ(r.status, 0) << r.output;
  const size_t filter = r.output.find("<filter");
  ASSERT_NE(filter, std::string::npos) << r.output;
  const std::string xml = r.output.substr(filter, r.output.find("</filter>") - filter);
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo& info = *quorvel_setting_info(i);
    const std::string property = "<property name=\"" + std::string(info.name) + "\">" +
                                 std::to_string(info.default_value) + "</property>";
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

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

std::string XmlText(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (size_t at; (at = text.find(entity)) != std::string::npos;) {
      text.replace(at, std::string(entity).size(), character);
    }
  }
  return text;
}

// A Kdenlive effect file's settings, and its effect element's attributes
// and name; fails the test on a file xmllint refuses.
Descriptions ReadKdenliveEffect(const std::string& path, std::map<std::string, std::string>* effect,
                                std::string* effect_name) {
  Descriptions settings;
  const ProcessResult lint = RunShell("xmllint --noout " + Quote(path));
  EXPECT_EQ(lint.status, 0) << lint.output;
  const std::string xml = ReadFile(path);
  std::smatch m;
  if (!std::regex_search(xml, m, std::regex(R"re(<effect\s[^>]*>\s*<name>([^<]*)</name>)re"))) {
    ADD_FAILURE() << path << " has no named effect";
    return settings;
  }
  *effect = Attributes(m[0]);
  *effect_name = XmlText(m[1]);

  const std::regex parameter(R"re(<parameter\s[^>]*>[\s\S]*?</parameter>)re");
  const std::regex tag(R"re(^<parameter\s[^>]*>)re"), name(R"re(<name>([^<]*)</name>)re"),
      comment(R"re(<comment>([^<]*)</comment>)re"),
      display(R"re(<paramlistdisplay>([^<]*)</paramlistdisplay>)re");
  for (std::sregex_iterator i(xml.begin(), xml.end(), parameter), end; i != end; ++i) {
    const std::string element = (*i)[0];
    std::smatch part;
    if (!std::regex_search(element, part, tag)) {
      ADD_FAILURE() << path << ": a parameter without its tag";
      continue;
    }
    const auto a = Attributes(part[0]);
    const std::string& type = a.at("type");
    EXPECT_FALSE(settings.count(a.at("name"))) << a.at("name") << " twice";
    Described& s = settings[a.at("name")];
    s.default_value = a.at("default");
    if (type == "bool") {
      s.kind = "check box";
      s.minimum = "0";
      s.maximum = "1";
    } else if (type == "list") {
      const std::string shown =
          std::regex_search(element, part, display) ? std::string(part[1]) : "";
      ReadChoices(a.at("name"), Split(a.at("paramlist"), ';'), Split(shown, ','), &s);
    } else {
      EXPECT_TRUE(type == "animated" || type == "constant") << a.at("name") << ": " << type;
      s.kind = "slider";
      s.minimum = a.at("min");
      s.maximum = a.at("max");
    }
    if (std::regex_search(element, part, name)) s.label = XmlText(part[1]);
    if (std::regex_search(element, part, comment)) s.description = XmlText(part[1]);
  }
  return settings;
}

TEST(Description, KdenliveEffectParsesAndNamesTheSettings) {
  const std::string path = std::string(QV_SOURCE_DIR) + "/mlt/kdenlive/quorvel.xml";
  std::map<std::string, std::string> effect;
  std::string name;
  const Descriptions settings = ReadKdenliveEffect(path, &effect, &name);
  EXPECT_EQ(effect["tag"], "quorvel");
  EXPECT_EQ(effect["id"], "quorvel");
  EXPECT_EQ(name, "Luma Smoothing (quorvel)");
  EXPECT_EQ(settings, Descriptor(Texts::kCompared, kNotInEditors)) << path << ":" << settings;
}

// A qsTr('...') text as QML reads it.
std::string QmlText(const std::string& quoted) {
  std::string text;
  for (size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
    text.push_back(quoted[i]);
  }
  return text;
}

std::vector<std::string> Quoted(const std::string& list, const std::regex& item) {
  std::vector<std::string> items;
  for (std::sregex_iterator i(list.begin(), list.end(), item), end; i != end; ++i) {
    items.push_back(QmlText((*i)[1]));
  }
  return items;
}

// Shotcut's folder: the metadata names the service; the panel has, per
// setting, a label with its tooltip, then a slider, a check box or a list,
// with the range or the entries and the default.
TEST(Description, ShotcutFilterFolderNamesTheSettings) {
  const std::string folder = std::string(QV_SOURCE_DIR) + "/mlt/shotcut/quorvel/";
  EXPECT_NE(ReadFile(folder + "meta.qml").find("mlt_service: 'quorvel'"), std::string::npos);
  EXPECT_NE(ReadFile(folder + "meta.qml").find("qml: 'ui.qml'"), std::string::npos);
  const std::string ui = ReadFile(folder + "ui.qml");
  auto default_of = [&ui](const std::string& id) {
    std::smatch d;
    const std::regex line("property int " + id + R"re(_default: (\d+))re");
    return std::regex_search(ui, d, line) ? std::string(d[1]) : std::string("none");
  };
  const std::string label =
      R"re(Label \{\s+text: qsTr\('((?:[^'\\]|\\.)*)'\)\s+Layout\.alignment: Qt\.AlignRight\s+Shotcut\.HoverTip \{\s+text: qsTr\('((?:[^'\\]|\\.)*)'\)\s+\}\s+\}\s+)re";
  const std::regex slider(
      label +
      R"re(Shotcut\.SliderSpinner \{\s+id: (\w+)_control\s+minimumValue: (\d+)\s+maximumValue: (\d+)\s+decimals: 0\s+onValueChanged: filter\.set\("([\w-]+)", value\))re");
  const std::regex check_box(
      label +
      R"re(CheckBox \{\s+id: (\w+)_control\s+onClicked: filter\.set\("([\w-]+)", checked \? 1 : 0\))re");
  const std::regex choice(
      label +
      R"re((?:Shotcut\.)?ComboBox \{\s+id: (\w+)_control\s+model: \[([^\]]*)\]\s+onActivated: filter\.set\("([\w-]+)", \[([^\]]*)\]\[currentIndex\]\))re");
  Descriptions settings;
  auto add = [&settings](const std::string& name) -> Described& {
    EXPECT_FALSE(settings.count(name)) << name << " twice";
    return settings[name];
  };
  for (std::sregex_iterator i(ui.begin(), ui.end(), slider), end; i != end; ++i) {
    const std::smatch& c = *i;
    add(c[6]) = {"slider", c[4], c[5], default_of(c[3]), {}, QmlText(c[1]), QmlText(c[2])};
  }
  for (std::sregex_iterator i(ui.begin(), ui.end(), check_box), end; i != end; ++i) {
    const std::smatch& c = *i;
    add(c[4]) = {"check box", "0", "1", default_of(c[3]), {}, QmlText(c[1]), QmlText(c[2])};
  }
  for (std::sregex_iterator i(ui.begin(), ui.end(), choice), end; i != end; ++i) {
    const std::smatch& c = *i;
    Described& s = add(c[5]);
    s.label = QmlText(c[1]);
    s.description = QmlText(c[2]);
    // The default is the number of its entry.
    const std::vector<std::string> entries = Quoted(c[6], std::regex(R"re("((?:[^"\\]|\\.)*)")re"));
    const std::string index = default_of(c[3]);
    const size_t n = index == "none" ? entries.size() : std::stoul(index);
    s.default_value = n < entries.size() ? entries[n] : "entry " + index;
    ReadChoices(c[5], entries, Quoted(c[4], std::regex(R"re(qsTr\('((?:[^'\\]|\\.)*)'\))re")), &s);
  }
  const Descriptions expected = Descriptor(Texts::kCompared, kNotInEditors);
  EXPECT_EQ(settings, expected) << "ui.qml:" << settings;

  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(ui, m, std::regex(R"re(property var defaultParameters: \[([^\]]*)\])re")));
  std::map<std::string, int> presets, once;
  for (const std::string& name : Quoted(m[1], std::regex(R"re("([\w-]+)")re"))) ++presets[name];
  for (const auto& [name, s] : expected) once[name] = 1;
  EXPECT_EQ(presets, once) << "the presets do not keep every setting once";
}

// The editors' settings of the library's defaults with preset `name`
// applied ("" for none), by property name.
std::map<std::string, int> PresetSettings(const std::string& name) {
  QuorvelSettings settings;
  quorvel_default_settings(&settings);
  if (!name.empty()) {
    EXPECT_EQ(quorvel_apply_preset(&settings, name.c_str()), QUORVEL_OK) << name;
  }
  std::map<std::string, int> values;
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const char* setting = quorvel_setting_info(i)->name;
    if (kNotInEditors.count(setting)) continue;
    quorvel_settings_get(&settings, setting, &values[setting]);
  }
  return values;
}

// Shotcut's panel, when the filter is first added, sets the defaults and
// saves the library's presets, each by its name, then the defaults as the
// default preset: played through in order, each saved preset holds what
// quorvel_apply_preset gives on the defaults, and every preset is there.
TEST(Description, ShotcutPanelSavesTheLibrarysPresets) {
  const std::string ui = ReadFile(std::string(QV_SOURCE_DIR) + "/mlt/shotcut/quorvel/ui.qml");
  const size_t start = ui.find("if (filter.isNew) {");
  ASSERT_NE(start, std::string::npos);
  const std::string block = ui.substr(start, ui.find("setControls();", start) - start);
  std::map<std::string, int> defaults_by_id;
  const std::regex default_line(R"re(property int (\w+)_default: (-?\d+))re");
  for (std::sregex_iterator i(ui.begin(), ui.end(), default_line), end; i != end; ++i) {
    defaults_by_id[(*i)[1]] = std::stoi((*i)[2]);
  }
  const std::regex statement(
      R"re(filter\.set\("([\w-]+)", (\w+)\);|filter\.savePreset\(defaultParameters(?:, '([\w-]+)')?\);)re");
  std::map<std::string, int> state;
  std::map<std::string, std::map<std::string, int>> saved;
  bool saved_default = false;
  for (std::sregex_iterator i(block.begin(), block.end(), statement), end; i != end; ++i) {
    const std::smatch& m = *i;
    if (m[1].matched) {
      const std::string value = m[2];
      if (value.size() > 8 && value.compare(value.size() - 8, 8, "_default") == 0) {
        const std::string id = value.substr(0, value.size() - 8);
        ASSERT_TRUE(defaults_by_id.count(id)) << value;
        state[m[1]] = defaults_by_id[id];
      } else {
        state[m[1]] = std::stoi(value);
      }
    } else if (m[3].matched) {
      EXPECT_FALSE(saved.count(m[3])) << m[3] << " saved twice";
      saved[m[3]] = state;
    } else {
      EXPECT_EQ(state, PresetSettings("")) << "the default preset is not the defaults";
      saved_default = true;
    }
  }
  EXPECT_TRUE(saved_default) << "no default preset saved";
  std::set<std::string> names;
  for (int i = 0; i < quorvel_preset_count(); ++i) {
    const std::string name = quorvel_preset_info(i)->name;
    names.insert(name);
    ASSERT_TRUE(saved.count(name)) << "preset " << name << " not saved";
    EXPECT_EQ(saved[name], PresetSettings(name)) << "preset " << name;
  }
  for (const auto& [name, settings] : saved) {
    EXPECT_TRUE(names.count(name)) << name << " is no preset of the library";
  }
}

// Each of the library's presets is a Kdenlive effect of its own (the
// effect format holds no presets): the filter's effect with the preset's
// settings as its defaults, named and described by the preset.
TEST(Description, KdenliveOffersEachPresetAsAnEffect) {
  for (int p = 0; p < quorvel_preset_count(); ++p) {
    const QuorvelPresetInfo& preset = *quorvel_preset_info(p);
    const std::string path =
        std::string(QV_KDENLIVE_PRESET_DIR) + "/quorvel_" + preset.name + ".xml";
    std::map<std::string, std::string> effect;
    std::string name;
    const Descriptions settings = ReadKdenliveEffect(path, &effect, &name);
    EXPECT_EQ(effect["tag"], "quorvel") << path;
    EXPECT_EQ(effect["id"], std::string("quorvel-") + preset.name) << path;
    EXPECT_EQ(name, std::string("Luma Smoothing, ") + preset.name + " (quorvel)") << path;
    EXPECT_NE(ReadFile(path).find(preset.description), std::string::npos) << path;
    Descriptions expected = Descriptor(Texts::kCompared, kNotInEditors);
    for (const auto& [setting, value] : PresetSettings(preset.name)) {
      Described& s = expected[setting];
      if (s.kind == "choice") {
        for (int i = 0; i < quorvel_setting_count(); ++i) {
          const QuorvelSettingInfo& info = *quorvel_setting_info(i);
          if (setting == info.name) s.default_value = info.choices[value - info.minimum];
        }
      } else {
        s.default_value = std::to_string(value);
      }
    }
    EXPECT_EQ(settings, expected) << path << ":" << settings;
    EXPECT_NE(expected, Descriptor(Texts::kCompared, kNotInEditors))
        << preset.name << " changes no default";
  }
}

}  // namespace
}  // namespace qvmlt
