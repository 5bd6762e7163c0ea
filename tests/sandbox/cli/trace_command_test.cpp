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

namespace {

namespace fs = std::filesystem;

const fs::path kScenarios = fs::path(SPINDREL_SOURCE_DIR) / "scenarios";
const fs::path kTraces = fs::path(SPINDREL_SOURCE_DIR) / "tests" / "sandbox" / "cli" / "traces";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<fs::path> scenarioFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kScenarios))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  return files;
}

TEST(TraceCommandTest, EveryScenarioTracesExactlyAsItsCommittedCopy) {
  const fs::path out = fs::temp_directory_path() / ("trace_command_" + std::to_string(::getpid()) + ".jsonl");
  const auto files = scenarioFiles();
  ASSERT_GE(files.size(), 3u);
  for (const fs::path& scenario : files) {
    SCOPED_TRACE(scenario.filename().string());
    const fs::path expected = kTraces / (scenario.stem().string() + ".jsonl");
    ASSERT_TRUE(fs::exists(expected)) << "no committed trace: write it with `spindrel-sandbox trace "
                                      << scenario.string() << " > " << expected.string() << "`";
    const std::string command =
        "'" SPINDREL_SANDBOX_COMMAND "' trace '" + scenario.string() + "' > '" + out.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    const auto actual = linesOf(readFile(out));
    const auto committed = linesOf(readFile(expected));
    ASSERT_EQ(readFile(out).size(), readFile(expected).size());
    ASSERT_EQ(actual.size(), committed.size());
    for (std::size_t i = 0; i < actual.size(); ++i) ASSERT_EQ(actual[i], committed[i]) << "line " << i + 1;
  }
  fs::remove(out);
}

TEST(TraceCommandTest, EveryTraceLineReadsBackToTheSameRecord) {
  for (const auto& entry : fs::directory_iterator(kTraces)) {
    SCOPED_TRACE(entry.path().filename().string());
    const auto lines = linesOf(readFile(entry.path()));
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
      const auto record = sandbox::readTraceLine(line);
      ASSERT_TRUE(record) << record.error() << "\n  " << line;
      EXPECT_EQ(sandbox::traceLine(*record), line);
    }
  }
}

TEST(TraceCommandTest, ABadTraceLineSaysWhatIsWrong) {
  struct Case {
    const char* line;
    const char* error;
  };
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
  const auto broken = sandbox::readTraceLine("{\"frame\":");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().rfind("trace line: invalid JSON: ", 0), 0u) << broken.error();
}

}  // namespace
