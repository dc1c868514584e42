// The filter's MLT properties: one per setting, by the command's option names.
#ifndef QUORVEL_MLT_PROPERTIES_H
#define QUORVEL_MLT_PROPERTIES_H

#include <quorvel/quorvel.h>

#include <span>

namespace quorvel_mlt {

struct Property {
  const char* name;
  bool check_box;
  int minimum, maximum;
  int QuorvelSettings::*field;
};

// Every property, in the order of the command's options, then preview and
// threads.
std::span<const Property> Properties();

}  // namespace quorvel_mlt

#endif  // QUORVEL_MLT_PROPERTIES_H
