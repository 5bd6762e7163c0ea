/*
 * Turns a sanitizer's report file into one finding with a kind of fault and a place in the
 * repository. sanitizerFinding takes the log_path from $ASAN_OPTIONS, then from $UBSAN_OPTIONS,
 * appends the process id and reads that file. readSanitizerReport then scans it line by line. The
 * first AddressSanitizer header or UBSan "runtime error" line sets the kind. After that, the first
 * stack frame whose file lies inside the repository sets `where`. placeInRepository turns each
 * "path:line[:column]" into a repository-relative "file:line", or rejects it.
 */
#include "sandbox/process/sanitizer_report.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace sandbox {
namespace {

// "PATH:LINE" or "PATH:LINE:COLUMN" relative to `repository`, as "file:line"; empty when outside.
std::string placeInRepository(std::string_view place, std::string_view repository) {
  std::size_t end = place.size();
  // Holds the last colon and, when there is one, the colon before it, both searched from the
  // right. colons[0] is always the last colon.
  std::vector<std::size_t> colons;
  for (std::size_t at = place.rfind(':'); at != std::string_view::npos && colons.size() < 2;
       at = at == 0 ? std::string_view::npos : place.rfind(':', at - 1))
    colons.push_back(at);
  if (colons.empty()) return {};
  // With a column, the line lies between the last two colons.
  const bool column =
      colons.size() == 2 && place.substr(colons[0] + 1).find_first_not_of("0123456789") == std::string_view::npos;
  // For "/repo/spindrel/segment_guides.cpp:120:5", path is "/repo/spindrel/segment_guides.cpp" and
  // line is "120". For "/repo/a.cpp:7", the line is "7".
  const std::size_t lineStart = (column ? colons[1] : colons[0]) + 1;
  end = column ? colons[0] : place.size();
  const std::string_view path = place.substr(0, lineStart - 1);
  const std::string_view line = place.substr(lineStart, end - lineStart);
  if (line.empty() || line.find_first_not_of("0123456789") != std::string_view::npos) return {};
  // Normalising first folds "." and ".." segments, so "/repo/x/../a.cpp" counts as "/repo/a.cpp"
  // before it is made relative.
  const auto relative = std::filesystem::path(path).lexically_normal().lexically_relative(repository);
  // An empty result (for example, one path absolute and the other not) or a leading ".." (as with
  // "/other/a.cpp" against "/repo") means the file is outside the repository.
  if (relative.empty() || *relative.begin() == "..") return {};
  return relative.string() + ":" + std::string(line);
}

std::string logPathOption(const char* variable) {
  // Unset variable or no log_path option: empty, and the caller skips this sanitizer.
  const char* options = std::getenv(variable);
  if (options == nullptr) return {};
  const std::string_view all(options);
  const std::size_t at = all.find("log_path=");
  if (at == std::string_view::npos) return {};
  // 9 is the length of "log_path=". The value runs to the next ':' or space, so
  // "detect_leaks=0:log_path=/tmp/asan" gives "/tmp/asan".
  const std::string_view rest = all.substr(at + 9);
  return std::string(rest.substr(0, rest.find_first_of(": ")));
}

}  // namespace

std::optional<SanitizerFinding> readSanitizerReport(std::string_view text, std::string_view repository) {
  std::optional<SanitizerFinding> found;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    if (!found) {
      if (const std::size_t at = line.find("ERROR: AddressSanitizer: "); at != std::string::npos) {
        // 25 is the length of "ERROR: AddressSanitizer: ". The kind is the word after it, such as
        // "heap-buffer-overflow".
        const std::string rest = line.substr(at + 25);
        found = SanitizerFinding{rest.substr(0, rest.find(' ')), "", ""};
      } else if (const std::size_t ub = line.find(": runtime error: "); ub != std::string::npos) {
        // 17 is the length of ": runtime error: ". UBSan prefixes its message with the source
        // position, so `where` is taken from the same line and the loop stops on the next one.
        found = SanitizerFinding{"undefined behaviour (" + line.substr(ub + 17) + ")", "", ""};
        found->where = placeInRepository(std::string_view(line).substr(0, ub), repository);
      }
      // Lines before the header, and the header itself, are never read as frames.
      continue;
    }
    // Only the innermost frame in the repository is kept. Frames outside it (libraries, the
    // sanitizer runtime) are passed over.
    if (!found->where.empty()) break;
    // "    #0 0x5555 in drawSegmentRing(OverlayFrame const&) /repo/spindrel/segment_guides.cpp:120:5"
    const std::size_t in = line.find(" in ");
    const std::size_t last = line.rfind(' ');
    // A frame line needs a '#', " in ", and a last space that comes after the function name
    // begins. The text after that last space is the place.
    if (line.find('#') == std::string::npos || in == std::string::npos || last <= in + 4) continue;
    const std::string place = placeInRepository(std::string_view(line).substr(last + 1), repository);
    if (place.empty()) continue;
    const std::string function = line.substr(in + 4, last - in - 4);
    // The parameter list is cut at '(', giving "drawSegmentRing
    // (spindrel/segment_guides.cpp:120)".
    found->where = function.substr(0, function.find('(')) + " (" + place + ")";
  }
  return found;
}

std::optional<SanitizerFinding> sanitizerFinding(pid_t pid, std::string_view repository) {
  // The first readable report with a finding wins, so an ASan report is preferred over a UBSan one
  // for the same pid.
  for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const std::string base = logPathOption(variable);
    if (base.empty()) continue;
    const std::string path = base + "." + std::to_string(pid);
    std::ifstream in(path);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    if (auto found = readSanitizerReport(text.str(), repository)) {
      // The path is recorded only for a report that yielded a finding.
      found->reportPath = path;
      return found;
    }
  }
  return std::nullopt;
}

}  // namespace sandbox
