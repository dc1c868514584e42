// SPDX-License-Identifier: BSD-2-Clause
#include "cli/y4m_writer.h"

namespace quorvel {

Y4mWriter::Y4mWriter(ByteSink& sink, const StreamFormat& format) : sink_(sink) {
  sink_.Write(format.header + "\n");
}

void Y4mWriter::WriteFrame(const std::string& parameters, const uint8_t* bytes, size_t size) {
  sink_.Write("FRAME" + parameters + "\n");
  sink_.Write(bytes, size);
}

}  // namespace quorvel
