// SPDX-License-Identifier: BSD-2-Clause
// A Y4M stream filtered the plain way, one frame at a time: the per-pixel
// reference conversions around the development host, as the expected
// output of the command's frame loop, which goes through the library.
#pragma once

#include <string>
#include <vector>

#include "cli/byte_stream.h"
#include "cli/frame_filter.h"
#include "tests/support/frame_samples.h"
#include "cli/y4m_reader.h"
#include "cli/y4m_writer.h"
#include "devhost/dev_host.h"
#include "picture/sample_conversion.h"

using namespace quorvel;

namespace qvcli {

using quorvel::PictureFormatOf;
using quorvel::PlanesOf;

// `preview`: the host answers isSaving 0.
inline std::string FrameByFrame(const std::string& input, const devhost::Settings& settings,
                                bool preview = false) {
  quorvel::MemorySource source(input);
  quorvel::MemorySink sink;
  quorvel::Y4mReader reader(source);
  quorvel::Y4mWriter writer(sink, reader.format());
  const quorvel::StreamFormat& f = reader.format();
  const quorvel::ReferenceSampleConverter converter(PictureFormatOf(f));
  devhost::DevHost host;
  host.SetSettings(settings);
  host.SetIsSavingAnswer(preview ? 0 : 1);
  host.Start();
  const bool view =
      settings.checks[kShowStrength] == 1 ||
      (settings.checks[kInterlace] == 1 && settings.checks[kShowInterlace] == 1 && preview);
  quorvel::SourceFrame frame;
  std::vector<uint8_t> out(f.frameBytes());
  devhost::Image yc(f.width, f.height);
  while (reader.ReadFrame(frame)) {
    const auto in = PlanesOf(quorvel::FramePicture(f, frame.bytes.data()));
    converter.ToYc(in, yc.pixels.data());
    const devhost::Image result = host.RunFrame(yc);
    converter.FromYc(
        in, result.pixels.data(), view,
        PlanesOf<quorvel::MutablePicturePlanes>(quorvel::MutableFramePicture(f, out.data())));
    writer.WriteFrame(frame.parameters, out.data(), out.size());
  }
  return sink.text();
}

}  // namespace qvcli
