// SPDX-License-Identifier: BSD-2-Clause
// The plug-in libgstquorvel.so and its one element.
#include <gst/gst.h>

#include "gst/quorvel_element.h"

#ifndef PACKAGE
#define PACKAGE "quorvel"
#endif

namespace {

gboolean PluginInit(GstPlugin* plugin) {
  return gst_element_register(plugin, "quorvel", GST_RANK_NONE, GST_TYPE_QUORVEL);
}

}  // namespace

#ifndef QV_GST_PACKAGE
#define QV_GST_PACKAGE "quorvel"
#endif
#ifndef QV_GST_ORIGIN
#define QV_GST_ORIGIN "the quorvel developers"
#endif

// BSD 2-Clause, which GStreamer's list of licences calls "BSD". The binary
// package and the origin are the build's (a distribution names its own).
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quorvel,
                  "quorvel luma smoothing for 8- to 16-bit YUV and 8-bit RGB video", PluginInit,
                  QV_VERSION, "BSD", QV_GST_PACKAGE, QV_GST_ORIGIN)
