// SPDX-License-Identifier: BSD-2-Clause
// The MLT filter `quorvel`.
#ifndef QUORVEL_MLT_FILTER_QUORVEL_H
#define QUORVEL_MLT_FILTER_QUORVEL_H

#include <framework/mlt_types.h>

namespace quorvel_mlt {

// MLT's constructor for the service: a new filter with the library's
// defaults on its properties.
mlt_filter FilterQuorvelInit(mlt_profile profile, mlt_service_type type, const char* id,
                             const char* arg);

}  // namespace quorvel_mlt

#endif  // QUORVEL_MLT_FILTER_QUORVEL_H
