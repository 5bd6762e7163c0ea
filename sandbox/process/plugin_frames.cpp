/*
 * Turns raw stack addresses from the plugin host into named plugin frames. namePluginFrames
 * reports the module file to an offline libdwfl session at its load bias. For each address it then
 * finds the module, its DWARF data and the source line of the compile unit that covers the
 * address. Frames whose source lies under the repository become PluginFrames with a readable
 * function name, and consecutive identical frames merge into one with a count; every other frame
 * only raises otherFrames. describeStack turns the result into indented text lines.
 */
#include "sandbox/process/plugin_frames.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace sandbox {
namespace {

// The symbol's name as written in the source, without its parameter list or anonymous namespaces.
std::string readableName(const char* symbol) {
  if (symbol == nullptr) return "??";
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                              &std::free);
  std::string name = status == 0 && demangled ? demangled.get() : symbol;
  // 23 is the length of "(anonymous namespace)::", so "a::(anonymous namespace)::f(int) const"
  // becomes "a::f(int) const", and the next line makes it "a::f(int)".
  for (std::size_t at; (at = name.find("(anonymous namespace)::")) != std::string::npos;) name.erase(at, 23);
  if (name.ends_with(" const")) name.resize(name.size() - 6);
  if (!name.ends_with(')')) return name;
  int depth = 0;
  // Scans from the end, matching parentheses, so the cut falls at the parameter list's own "("
  // even when a parameter type holds parentheses: "f(std::function<void (int)>)" gives "f".
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == ')') ++depth;
    if (name[i] == '(' && --depth == 0) return name.substr(0, i);
  }
  return name;
}

// `path` relative to `repository`, or empty when it lies outside.
std::string insideRepository(const char* path, std::string_view repository) {
  if (path == nullptr || repository.empty()) return {};
  // lexically_relative gives a path starting with ".." for a file outside the repository, and an
  // empty path when only one of the two is absolute.
  const auto relative = std::filesystem::path(path).lexically_normal().lexically_relative(repository);
  if (relative.empty() || *relative.begin() == "..") return {};
  return relative.string();
}

// The source line of `at` (a module-relative address): found by walking the compile units, since
// clang writes no address index (.debug_aranges) that dwfl_module_getsrc would need.
Dwarf_Line* sourceLine(Dwarf* dwarf, Dwarf_Addr at) {
  Dwarf_Off offset = 0;
  Dwarf_Off next = 0;
  std::size_t headerSize = 0;
  // Offset plus header size is the unit's own DIE. The first unit whose ranges hold `at` gives the
  // line; null comes back when no unit does or there is no DWARF.
  for (; dwarf != nullptr && dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0;
       offset = next) {
    Dwarf_Die unit;
    if (dwarf_offdie(dwarf, offset + headerSize, &unit) != nullptr && dwarf_haspc(&unit, at) > 0)
      return dwarf_getsrc_die(&unit, at);
  }
  return nullptr;
}

}  // namespace

NamedStack namePluginFrames(int moduleFd, std::uintptr_t base, std::span<const std::uintptr_t> frames,
                            std::string_view repository, bool deeper) {
  NamedStack out;
  out.deeper = deeper;
  // Static, because the callbacks keep a pointer to it for the life of each session.
  static char* debuginfoPath = nullptr;
  static const Dwfl_Callbacks callbacks{nullptr, dwfl_standard_find_debuginfo, dwfl_offline_section_address,
                                        &debuginfoPath};
  const std::unique_ptr<Dwfl, decltype(&dwfl_end)> dwfl(moduleFd >= 0 ? dwfl_begin(&callbacks) : nullptr, &dwfl_end);
  Dwfl_Module* module = nullptr;
  if (dwfl) {
    dwfl_report_begin(dwfl.get());
    module = dwfl_report_elf(dwfl.get(), "plugin", "plugin", moduleFd, base, true);
    dwfl_report_end(dwfl.get(), nullptr, nullptr);
  }
  // When the module could not be reported, the descriptor is closed here, and every frame then
  // counts as other.
  if (module == nullptr && moduleFd >= 0) ::close(moduleFd);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // A caller's frame is named by its call instruction, the byte before the return address.
    const Dwarf_Addr at = i == 0 ? frames[i] : frames[i] - 1;
    Dwfl_Module* holder = module != nullptr ? dwfl_addrmodule(dwfl.get(), at) : nullptr;
    Dwarf_Addr bias = 0;
    Dwarf* dwarf = holder != nullptr ? dwfl_module_getdwarf(holder, &bias) : nullptr;
    // Subtracting `bias` turns the process address into the module-relative one that the line
    // tables use.
    Dwarf_Line* line = sourceLine(dwarf, at - bias);
    int lineNumber = 0;
    const char* source = line != nullptr ? dwarf_linesrc(line, nullptr, nullptr) : nullptr;
    if (line != nullptr) dwarf_lineno(line, &lineNumber);
    std::string file = insideRepository(source, repository);
    if (file.empty()) {
      ++out.otherFrames;
      continue;
    }
    PluginFrame frame{readableName(dwfl_module_addrname(holder, at)), std::move(file), lineNumber};
    PluginFrame* last = out.plugin.empty() ? nullptr : &out.plugin.back();
    // Only adjacent repeats merge: three recursive calls from the same line become one frame with
    // times 3.
    if (last != nullptr && last->function == frame.function && last->file == frame.file && last->line == frame.line)
      ++last->times;
    else
      out.plugin.push_back(std::move(frame));
  }
  return out;
}

std::string describeStack(const NamedStack& stack) {
  std::string text;
  for (const PluginFrame& frame : stack.plugin)
    text += "  at " + frame.function + " (" + frame.file + ":" + std::to_string(frame.line) + ")" +
            (frame.times > 1 ? " [" + std::to_string(frame.times) + " times]" : "") + "\n";
  // One summary line, with "frame" for exactly one and "frames" otherwise.
  if (stack.otherFrames > 0)
    text += "  (" + std::to_string(stack.otherFrames) + (stack.otherFrames == 1 ? " frame" : " frames") +
            " of the host and the C library)\n";
  if (stack.deeper) text += "  (deeper frames not taken)\n";
  return text;
}

}  // namespace sandbox
