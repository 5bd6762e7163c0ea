// spindrel-sandbox trace end to end: the trace of every scenario under scenarios/ is held byte for
// byte against a committed copy (traces/<name>.jsonl; other tools read this format), and every
// trace line reads back into the same call record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/scenario/trace_json.h"
#include "tests/support/command_run.h"
#include "tests/support/record_difference.h"

namespace {

namespace fs = std::filesystem;

// Scenario inputs come from the source tree through SPINDREL_SOURCE_DIR, which must be defined at
// compile time, so the test reads the checked-in scenarios and not copies next to the binary.
const fs::path kScenarios = fs::path(SPINDREL_SOURCE_DIR) / "scenarios";
// Committed traces, one per scenario, named by the scenario's stem.
// EveryTraceLineReadsBackToTheSameRecord also reads every file here, so each file here must hold
// valid trace lines.
const fs::path kTraces = fs::path(SPINDREL_SOURCE_DIR) / "tests" / "sandbox" / "cli" / "traces";

using spindrel_test::readFile;

// Splits on '\n' only. A "\r\n" line keeps its '\r', a last line without a line end still counts,
// and a final '\n' adds no empty line. For example, "a\nb\n" gives {"a","b"} and "a\r\nb" gives
// {"a\r","b"}.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Lists .json files directly in the folder, without recursion. directory_iterator order is
// unspecified, so scenarios may be visited in a different order on different systems.
std::vector<fs::path> scenarioFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kScenarios))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  return files;
}

// For each scenario, runs the sandbox's trace command with stdout sent to a temp file. The output
// is held line by line against the committed trace, then byte by byte.
TEST(TraceCommandTest, EveryScenarioTracesExactlyAsItsCommittedCopy) {
  // The process id in the name keeps concurrent runs of this binary from writing the same file.
  // The file is overwritten by '>' for each scenario.
  const fs::path out = fs::temp_directory_path() / ("trace_command_" + std::to_string(::getpid()) + ".jsonl");
  const auto files = scenarioFiles();
  // Stops the loop from passing with nothing checked when the folder is empty or the wrong one.
  ASSERT_GE(files.size(), 3u);
  for (const fs::path& scenario : files) {
    SCOPED_TRACE(scenario.filename().string());
    const fs::path expected = kTraces / (scenario.stem().string() + ".jsonl");
    ASSERT_TRUE(fs::exists(expected)) << expected.string() << ": no committed trace; " << test_support::kRerecordHint;
    // Paths are single-quoted for the shell so that spaces in them survive.
    // SPINDREL_SANDBOX_COMMAND is a string literal joined to the opening quote at compile time.
    const std::string command =
        "'" SPINDREL_SANDBOX_COMMAND "' trace '" + scenario.string() + "' > '" + out.string() + "'";
    // On POSIX, std::system returns a wait status, hence the WIFEXITED/WEXITSTATUS check below. A
    // run killed by a signal or ending with a nonzero code fails.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    const std::string actual = readFile(out);
    const std::string committed = readFile(expected);
    // Empty when the two line lists match. Otherwise it is a message about the first record that
    // differs, in the form pinned down in AChangedTraceIsToldByFrameCallAndField.
    const std::string difference = test_support::firstDifference(linesOf(committed), linesOf(actual));
    EXPECT_TRUE(difference.empty()) << expected.string() << ": the trace is not the committed one; " << difference
                                    << "\n"
                                    << test_support::kRerecordHint;
    // Checked only when the lines agree. linesOf drops the last line end, so a trace that differs
    // only in ending with '\n' or not passes the line check and is caught by this byte comparison.
    if (difference.empty()) {
      EXPECT_TRUE(actual == committed) << expected.string() << ": same records, other line ends; "
                                       << test_support::kRerecordHint;
    }
  }
  // Reached only when no ASSERT above returned early, so a failed assertion leaves the file in the
  // temp directory.
  fs::remove(out);
}

// Every committed line, and the fields the committed scenarios never make (a refused registration, a
// getCvar without a handle, each kind of setValue), read back to the record that writes the same line.
TEST(TraceCommandTest, EveryTraceLineReadsBackToTheSameRecord) {
  // Made-up lines come first and cover record shapes the committed traces never make. Each pair is
  // a label for SCOPED_TRACE and the lines to read back.
  std::vector<std::pair<std::string, std::vector<std::string>>> files = {
      {"made up",
       {R"({"frame":-1,"op":"registerCvar","name":"qdr_x","default":"1","description":"d","searchable":true,)"
        R"("hasMin":true,"min":0.0,"hasMax":false,"max":2.5,"save":true,"failed":true})",
        R"({"frame":0,"op":"getCvar","name":"qdr_missing","result":null})", R"({"frame":0,"op":"getCvar","name":"a"})",
        R"({"frame":0,"op":"setValue","name":"a","value":3})", R"({"frame":0,"op":"setValue","name":"a","value":2.5})",
        R"({"frame":0,"op":"setValue","name":"a","value":"#FF0000"})",
        R"({"frame":0,"op":"setValue","name":"a","value":[1.0,2.0,3.0,4.0]})",
        R"({"frame":-1,"op":"~GameWrapper","cvarManagerUseCount":2})"}}};
  // Takes every file in the traces folder, whatever its extension.
  for (const auto& entry : fs::directory_iterator(kTraces))
    files.emplace_back(entry.path().filename().string(), linesOf(readFile(entry.path())));
  for (const auto& [name, lines] : files) {
    SCOPED_TRACE(name);
    // An empty trace fails here instead of passing with no lines checked.
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
      // traceLine must rebuild the input byte for byte, so field order and number form are part of
      // the format. For example, setValue keeps 3 apart from 2.5, and min is written as 0.0.
      const auto record = sandbox::readTraceLine(line);
      ASSERT_TRUE(record) << record.error() << "\n  " << line;
      EXPECT_EQ(sandbox::traceLine(*record), line);
    }
  }
}

// A changed trace is told by the first record that differs on each side: its line, frame, place in
// the frame, op and the first field whose value differs.
TEST(TraceCommandTest, AChangedTraceIsToldByFrameCallAndField) {
  // One load-time record at frame -1, then three calls in frame 0. In the messages, "call N of the
  // frame" counts records of the same frame from 1, so SetColor is call 2.
  const std::vector<std::string> committed = {
      R"({"frame":-1,"op":"log","text":"loaded"})",
      R"({"frame":0,"op":"IsInFreeplay","result":true})",
      R"({"frame":0,"op":"SetColor","color":[255.0,102.0,1.0,255.0]})",
      R"({"frame":0,"op":"DrawLine","from":[1.0,2.0],"to":[3.0,4.0]})",
  };
  // Matches committed[2] except alpha 200 in place of 255, so only "color" differs.
  const std::string dimmer = R"({"frame":0,"op":"SetColor","color":[255.0,102.0,1.0,200.0]})";
  // A record of a new frame, appended to model a trace that runs longer than the committed one.
  const std::string later = R"({"frame":1,"op":"IsInFreeplay","result":false})";
  struct Case {
    const char* what;
    std::vector<std::string> now;
    std::string expected;  // the whole message; empty: no difference
  };
  // Lines are paired by position, so a left-out call shows up as the next call's op at that line.
  // A side that has run out reads "ends after line N". A field present on one side only shows
  // "(none)" for the other side.
  const Case cases[] = {
      {"the same", committed, ""},
      {"a changed value",
       {committed[0], committed[1], dimmer, committed[3]},
       "first difference at line 3 (committed 4 lines, now 4): field \"color\": committed [255.0,102.0,1.0,255.0], "
       "now [255.0,102.0,1.0,200.0]\n"
       "  committed: frame 0, call 2 of the frame, op \"SetColor\"\n      " +
           committed[2] +
           "\n"
           "  now:       frame 0, call 2 of the frame, op \"SetColor\"\n      " +
           dimmer},
      {"a call left out",
       {committed[0], committed[1], committed[3]},
       "first difference at line 3 (committed 4 lines, now 3): field \"op\": committed \"SetColor\", "
       "now \"DrawLine\"\n"
       "  committed: frame 0, call 2 of the frame, op \"SetColor\"\n      " +
           committed[2] +
           "\n"
           "  now:       frame 0, call 2 of the frame, op \"DrawLine\"\n      " +
           committed[3]},
      {"a call more at the end",
       {committed[0], committed[1], committed[2], committed[3], later},
       "first difference at line 5 (committed 4 lines, now 5)\n"
       "  committed: ends after line 4\n"
       "  now:       frame 1, call 1 of the frame, op \"IsInFreeplay\"\n      " +
           later},
      {"a field only the new record has",
       {committed[0], R"({"frame":0,"op":"IsInFreeplay","result":true,"extra":1})"},
       "first difference at line 2 (committed 4 lines, now 2): field \"extra\": committed (none), now 1\n"
       "  committed: frame 0, call 1 of the frame, op \"IsInFreeplay\"\n      " +
           committed[1] +
           "\n"
           "  now:       frame 0, call 1 of the frame, op \"IsInFreeplay\"\n      "
           R"({"frame":0,"op":"IsInFreeplay","result":true,"extra":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole message is compared, so any change to firstDifference's wording shows here.
    EXPECT_EQ(test_support::firstDifference(committed, c.now), c.expected);
  }
  // The corpus record's float bits follow the JSON object as words of their own.
  const std::string bits = test_support::firstDifference({R"({"frame":0,"op":"SetColor"} f3f800000 f00000000)"},
                                                         {R"({"frame":0,"op":"SetColor"} f3f800000 f80000000)"});
  // Text after the JSON object is compared word by word and named by position. Only this substring
  // is pinned.
  EXPECT_NE(bits.find(": word 2: committed f00000000, now f80000000\n"), std::string::npos) << bits;
}

// Each bad line must fail with this exact message and with Failure::Kind::BadInput.
TEST(TraceCommandTest, ABadTraceLineSaysWhatIsWrong) {
  struct Case {
    const char* line;
    const char* error;
  };
  // In order: not an object, a missing "frame", an unknown op, an array of the wrong length, and a
  // string outside its allowed values.
  const Case cases[] = {
      {R"([1, 2])", "trace line: expected an object"},
      {R"({"op":"SetColor","color":[1,2,3,4]})", "trace line: no field \"frame\""},
      {R"({"frame":0,"op":"Teleport"})", "trace line: unknown op \"Teleport\""},
      {R"({"frame":0,"op":"SetColor","color":[1,2,3]})", "trace line: expected an array of 4 numbers"},
      {R"({"frame":0,"op":"GetLocation","actor":"ball","result":[0,0,0]})",
       "trace line: expected \"camera\" or \"car\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto record = sandbox::readTraceLine(c.line);
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error(), c.error);
    EXPECT_EQ(record.failure().kind, sandbox::Failure::Kind::BadInput);
  }
  // The JSON parser's own text follows a fixed prefix and is not pinned. rfind(prefix, 0) == 0 is
  // a starts-with test.
  const auto broken = sandbox::readTraceLine("{\"frame\":");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().rfind("trace line: invalid JSON: ", 0), 0u) << broken.error();
}

}  // namespace
