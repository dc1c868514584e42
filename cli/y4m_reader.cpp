// SPDX-License-Identifier: BSD-2-Clause
#include "cli/y4m_reader.h"

#include "cli/stream_error.h"
#include "cli/y4m_header.h"

namespace quorvel {

namespace {

const std::string kTooLong = "line longer than " + std::to_string(kMaxY4mLine) + " bytes";

}  // namespace

Y4mReader::Y4mReader(ByteSource& source) : input_(source) {
  switch (input_.ReadLine(kMaxY4mLine, line_)) {
    case BufferedReader::LineStatus::kEnd:
      throw InputError("empty input, not a YUV4MPEG2 stream");
    case BufferedReader::LineStatus::kTooLong:
      // Binary data has no newline for a long way: say what it is not first.
      if (line_.compare(0, 10, "YUV4MPEG2 ") != 0) throw NotY4mError("not a YUV4MPEG2 stream");
      throw InputError("stream header " + kTooLong);
    case BufferedReader::LineStatus::kEndInLine:
      ParseY4mHeader(line_);  // a wrong magic is the better message
      throw InputError("stream header ends without a newline");
    case BufferedReader::LineStatus::kLine:
      break;
  }
  format_ = ParseY4mHeader(line_);
}

bool Y4mReader::ReadFrame(SourceFrame& frame) {
  switch (input_.ReadLine(kMaxY4mLine, line_)) {
    case BufferedReader::LineStatus::kEnd:
      return false;
    case BufferedReader::LineStatus::kTooLong:
      throw InputError("bad FRAME marker: " + kTooLong, frames_);
    case BufferedReader::LineStatus::kEndInLine:
      if (std::string_view("FRAME").substr(0, line_.size()) == line_ ||
          line_.compare(0, 6, "FRAME ") == 0)
        throw InputError("truncated frame (the stream ends inside its FRAME line)", frames_);
      throw InputError("bad FRAME marker", frames_);
    case BufferedReader::LineStatus::kLine:
      break;
  }
  if (line_.compare(0, 5, "FRAME") != 0 || (line_.size() > 5 && line_[5] != ' '))
    throw InputError("bad FRAME marker", frames_);
  frame.parameters.assign(line_, 5);
  const size_t size = format_.frameBytes();
  const size_t got = input_.ReadInto(frame.bytes, size);
  if (got != size)
    throw InputError(
        "truncated frame (got " + std::to_string(got) + " of " + std::to_string(size) + " bytes)",
        frames_);
  ++frames_;
  return true;
}

}  // namespace quorvel
