/*
 * Writes one time-stamped line to standard error.
 */
#include "tolvy/base/slog/line.hpp"

#include <chrono>
#include <string>

#include "tolvy/base/slog/timeformat.hpp"
#include "tolvy/base/slog/writer.hpp"

namespace tolvy::base::slog {

void PrintLine(std::string_view text) {
  std::string line = FormatTime(std::chrono::system_clock::now(), "2006/01/02 15:04:05");
  line += ' ';
  line += text;
  // line always holds the timestamp, so back() is valid even for empty text.
  if (line.back() != '\n') line += '\n';
  StderrWriter()->Write(line);
}

}  // namespace tolvy::base::slog
