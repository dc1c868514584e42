#include "mlt/properties.h"

#include <array>

namespace quorvel_mlt {
namespace {

// The ranges are the filter table's (the public header states them); threads
// take what the command takes, 0 for one per core.
constexpr std::array<Property, 15> kProperties = {{
    {"blur-threshold", false, 0, 100, &QuorvelSettings::blur_threshold},
    {"low-diff-range", false, 0, 2, &QuorvelSettings::low_diff_range},
    {"low-diff-threshold", false, 0, 100, &QuorvelSettings::low_diff_threshold},
    {"interlace-level", false, 0, 100, &QuorvelSettings::interlace_level},
    {"interlace-count", false, 0, 100, &QuorvelSettings::interlace_count},
    {"interlace-count2", false, 0, 100, &QuorvelSettings::interlace_count2},
    {"skin-protect", true, 0, 1, &QuorvelSettings::skin_protect},
    {"blur-mode2", true, 0, 1, &QuorvelSettings::blur_mode2},
    {"blur5x5", true, 0, 1, &QuorvelSettings::blur5x5},
    {"show-strength", true, 0, 1, &QuorvelSettings::show_strength},
    {"interlace", true, 0, 1, &QuorvelSettings::interlace},
    {"interlace-two-pass", true, 0, 1, &QuorvelSettings::interlace_two_pass},
    {"show-interlace", true, 0, 1, &QuorvelSettings::show_interlace},
    {"preview", true, 0, 1, &QuorvelSettings::preview},
    {"threads", false, 0, 1024, &QuorvelSettings::threads},
}};

}  // namespace

std::span<const Property> Properties() {
  return kProperties;
}

}  // namespace quorvel_mlt
