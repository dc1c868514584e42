// The filter's MLT properties: one per setting of the library's descriptor,
// by the command's option names.
#ifndef QUORVEL_MLT_PROPERTIES_H
#define QUORVEL_MLT_PROPERTIES_H

#include <framework/mlt_types.h>
#include <quorvel/quorvel.h>

namespace quorvel_mlt {

// Sets every setting's default on `properties`, as numbers.
void SetDefaults(mlt_properties properties);

// The settings the properties hold at `position` of `length`, the defaults
// for properties not set. A choice is taken by its name ("auto") as well
// as by its number; any other text is read as MLT reads a number, keyframes
// and all. A value outside its setting's range is reported on `service` by
// name, and false returned.
bool SettingsAt(mlt_properties properties, mlt_position position, mlt_position length,
                mlt_service service, QuorvelSettings* settings);

// Whether two settings agree in every setting of the descriptor.
bool SameSettings(const QuorvelSettings& a, const QuorvelSettings& b);

}  // namespace quorvel_mlt

#endif  // QUORVEL_MLT_PROPERTIES_H
