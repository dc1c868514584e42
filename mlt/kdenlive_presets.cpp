// SPDX-License-Identifier: BSD-2-Clause
// Makes one Kdenlive effect per preset of the library from the filter's
// effect description: Kdenlive's effect files hold no presets, and its own
// preset store lives in each user's folder, so a preset is offered as an
// effect of its own whose defaults are the preset's settings.
//
//     quorvel_kdenlive_presets quorvel.xml OUTPUT_FOLDER
//
// writes OUTPUT_FOLDER/quorvel_NAME.xml for each preset NAME: the effect
// `quorvel-NAME`, named "Luma Smoothing, NAME (quorvel)", its description
// led by the preset's, each parameter's default the preset's value.
#include <quorvel/quorvel.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// Replaces the text between the first `open` at or after `from` and the
// `close` that follows it; false when either is missing.
bool ReplaceBetween(std::string* text, const std::string& open, const std::string& close,
                    const std::string& with, size_t from = 0) {
  const size_t start = text->find(open, from);
  if (start == std::string::npos) return false;
  const size_t end = text->find(close, start + open.size());
  if (end == std::string::npos) return false;
  text->replace(start + open.size(), end - start - open.size(), with);
  return true;
}

std::string Attribute(const std::string& tag, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const size_t at = tag.find(key);
  if (at == std::string::npos) return "";
  return tag.substr(at + key.size(), tag.find('"', at + key.size()) - at - key.size());
}

// Each <parameter name="X" default="D" ...> gets the preset's value of X:
// a number, or for a list the paramlist entry of that value.
bool SetDefaults(std::string* xml, const QuorvelSettings& settings) {
  for (size_t at = xml->find("<parameter "); at != std::string::npos;
       at = xml->find("<parameter ", at + 1)) {
    const size_t tag_end = xml->find('>', at);
    const std::string tag = xml->substr(at, tag_end - at);
    const std::string name = Attribute(tag, "name");
    int value = 0;
    if (quorvel_settings_get(&settings, name.c_str(), &value) != QUORVEL_OK) return false;
    std::string shown = std::to_string(value);
    if (Attribute(tag, "type") == "list") {
      const QuorvelSettingInfo* info = nullptr;
      for (int i = 0; i < quorvel_setting_count(); ++i) {
        if (name == quorvel_setting_info(i)->name) info = quorvel_setting_info(i);
      }
      std::vector<std::string> entries;
      std::istringstream list(Attribute(tag, "paramlist"));
      for (std::string entry; std::getline(list, entry, ';');) entries.push_back(entry);
      const size_t index = static_cast<size_t>(value - info->minimum);
      if (index >= entries.size()) return false;
      shown = entries[index];
    }
    if (tag.find(" default=\"") == std::string::npos) return false;
    ReplaceBetween(xml, " default=\"", "\"", shown, at);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quorvel_kdenlive_presets quorvel.xml OUTPUT_FOLDER\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  const std::string base = read.str();
  if (!in || base.empty()) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  for (int p = 0; p < quorvel_preset_count(); ++p) {
    const QuorvelPresetInfo& preset = *quorvel_preset_info(p);
    const std::string name = preset.name;
    QuorvelSettings settings;
    quorvel_default_settings(&settings);
    quorvel_apply_preset(&settings, preset.name);
    std::string xml = base;
    const size_t effect = xml.find("<effect ");
    const size_t description = xml.find("<description>", effect);
    const std::string base_description =
        description == std::string::npos
            ? ""
            : xml.substr(description + 13,
                         xml.find("</description>", description) - description - 13);
    const bool ok = effect != std::string::npos &&
                    ReplaceBetween(&xml, " id=\"", "\"", "quorvel-" + name, effect) &&
                    ReplaceBetween(&xml, "<name>", "</name>",
                                   "Luma Smoothing, " + XmlEscaped(name) + " (quorvel)", effect) &&
                    ReplaceBetween(&xml, "<description>", "</description>",
                                   "Preset " + XmlEscaped(name) + ": " +
                                       XmlEscaped(preset.description) + " " + base_description,
                                   effect) &&
                    SetDefaults(&xml, settings);
    if (!ok) {
      std::cerr << argv[1] << ": not the filter's effect description\n";
      return 1;
    }
    xml.insert(effect, "<!-- The library's preset " + name + ", made from quorvel.xml. -->\n");
    const std::string path = std::string(argv[2]) + "/quorvel_" + name + ".xml";
    std::ofstream out(path, std::ios::binary);
    out << xml;
    if (!out) {
      std::cerr << path << ": cannot be written\n";
      return 1;
    }
  }
  return 0;
}
