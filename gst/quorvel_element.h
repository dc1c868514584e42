// SPDX-License-Identifier: BSD-2-Clause
// The quorvel element: a video filter that smooths luma in place, several
// frames at once on library contexts of its own, passed on in order.
#ifndef QUORVEL_GST_QUORVEL_ELEMENT_H
#define QUORVEL_GST_QUORVEL_ELEMENT_H

#include <gst/video/gstvideofilter.h>

G_BEGIN_DECLS

#define GST_TYPE_QUORVEL (gst_quorvel_get_type())
G_DECLARE_FINAL_TYPE(GstQuorvel, gst_quorvel, GST, QUORVEL, GstVideoFilter)

G_END_DECLS

#endif  // QUORVEL_GST_QUORVEL_ELEMENT_H
