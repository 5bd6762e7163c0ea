// Where a run's call records first part from a committed copy of them, told for each side: the
// line, the frame, the call's place in that frame, its op and the first field whose value differs.
// A line is one trace record (a JSON object), optionally followed by words of its own (the corpus
// record adds each float's bits), which count as fields "word 1", "word 2", ...
#pragma once

#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace test_support {

// The name every failure message gives for writing the committed expectations anew.
inline constexpr const char* kRerecordHint =
    "after an intended change of output, scripts/rerecord writes every committed expectation anew";

namespace record_difference_detail {

struct Parsed {
  nlohmann::ordered_json object;  // null when the line is not a JSON object
  std::vector<std::string> words;
};

inline Parsed parse(const std::string& line) {
  Parsed parsed;
  const std::size_t end = line.rfind('}');
  if (end == std::string::npos) return parsed;
  auto object = nlohmann::ordered_json::parse(line.substr(0, end + 1), nullptr, false);
  if (object.is_object()) parsed.object = std::move(object);
  std::istringstream rest(line.substr(end + 1));
  for (std::string word; rest >> word;) parsed.words.push_back(word);
  return parsed;
}

inline std::string frameOf(const std::string& line) {
  const Parsed parsed = parse(line);
  return parsed.object.contains("frame") ? parsed.object["frame"].dump() : "?";
}

// "frame 3, call 12 of the frame, SetColor" for lines[index], counting calls from 1.
inline std::string placeOf(const std::vector<std::string>& lines, std::size_t index) {
  const Parsed parsed = parse(lines[index]);
  if (parsed.object.is_null()) return "not a JSON record";
  const std::string frame = frameOf(lines[index]);
  std::size_t call = 1;
  while (call <= index && frameOf(lines[index - call]) == frame) ++call;
  const std::string op = parsed.object.contains("op") ? parsed.object["op"].dump() : "no op";
  return "frame " + frame + ", call " + std::to_string(call) + " of the frame, op " + op;
}

// The first field (in the committed line's order, then fields only the new line has) whose value
// differs, as `"name": committed value, now value`.
inline std::string fieldDifference(const std::string& committedLine, const std::string& nowLine) {
  const Parsed committed = parse(committedLine);
  const Parsed now = parse(nowLine);
  const auto shown = [](const nlohmann::ordered_json& object, const std::string& key) {
    return object.contains(key) ? object[key].dump() : std::string("(none)");
  };
  if (!committed.object.is_null() && !now.object.is_null()) {
    std::vector<std::string> keys;
    for (const auto& item : committed.object.items()) keys.push_back(item.key());
    for (const auto& item : now.object.items())
      if (!committed.object.contains(item.key())) keys.push_back(item.key());
    for (const std::string& key : keys) {
      const std::string was = shown(committed.object, key);
      const std::string is = shown(now.object, key);
      if (was != is) return "field \"" + key + "\": committed " + was + ", now " + is;
    }
  }
  for (std::size_t i = 0; i < committed.words.size() || i < now.words.size(); ++i) {
    const std::string was = i < committed.words.size() ? committed.words[i] : "(none)";
    const std::string is = i < now.words.size() ? now.words[i] : "(none)";
    if (was != is) return "word " + std::to_string(i + 1) + ": committed " + was + ", now " + is;
  }
  return "the lines differ outside their fields";
}

}  // namespace record_difference_detail

// Empty when both hold the same lines; otherwise several lines of text naming the first record
// that differs on each side and the first field that differs.
inline std::string firstDifference(const std::vector<std::string>& committed, const std::vector<std::string>& now) {
  namespace detail = record_difference_detail;
  std::size_t i = 0;
  while (i < committed.size() && i < now.size() && committed[i] == now[i]) ++i;
  if (i == committed.size() && i == now.size()) return {};
  const auto side = [i](const std::vector<std::string>& lines) {
    if (i >= lines.size()) return "ends after line " + std::to_string(lines.size());
    return detail::placeOf(lines, i) + "\n      " + lines[i];
  };
  std::string text = "first difference at line " + std::to_string(i + 1) + " (committed " +
                     std::to_string(committed.size()) + " lines, now " + std::to_string(now.size()) + ")";
  if (i < committed.size() && i < now.size()) text += ": " + detail::fieldDifference(committed[i], now[i]);
  text += "\n  committed: " + side(committed) + "\n  now:       " + side(now);
  return text;
}

}  // namespace test_support
