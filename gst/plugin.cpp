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

// The project states no licence of its own, so the plug-in says "unknown".
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quorvel,
                  "quorvel luma smoothing for 8- to 16-bit YUV and 8-bit RGB video", PluginInit,
                  QV_VERSION, GST_LICENSE_UNKNOWN, PACKAGE, "quorvel")
