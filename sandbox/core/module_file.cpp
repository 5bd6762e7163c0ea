/*
 * Checks, before a module is loaded, that a file is a 64-bit shared library in the host's own
 * format: ELF off Windows, PE on Windows. It also checks that nothing its headers point to lies
 * past the file's end. Only the head is read, so each range is tested twice: against the full file
 * size to detect truncation, and against the head in hand so that later reads stay inside the
 * buffer. The first problem found comes back as a short phrase, and checkModuleFile wraps it in a
 * BadInput failure.
 */
#include "sandbox/core/module_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sandbox/core/input_file.h"

namespace sandbox {
namespace {

// Little-endian reads at `offset`; callers check the range first.
std::uint64_t readLe(std::string_view bytes, std::size_t offset, std::size_t size) {
  std::uint64_t value = 0;
  // Byte i is shifted left by 8*i, so bytes 34 12 read with size 2 give 0x1234.
  for (std::size_t i = 0; i < size; ++i)
    value |= std::uint64_t(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  return value;
}

bool within(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
  // Testing offset first and then subtracting keeps offset plus size from overflowing. For
  // example, offset 100 and size UINT64_MAX against 4096 gives false, where the wrapped sum 99
  // would pass.
  return offset <= fileSize && size <= fileSize - offset;
}

// ELF: identification, header, program headers; every PT_LOAD's file bytes inside the file.
constexpr std::uint16_t kElfShared = 3;  // ET_DYN
#if defined(__aarch64__)
constexpr std::uint16_t kElfMachine = 183;  // EM_AARCH64
constexpr const char* kMachineName = "AArch64";
#else
constexpr std::uint16_t kElfMachine = 62;  // EM_X86_64
constexpr const char* kMachineName = "x86-64";
#endif

std::optional<std::string> elfProblem(std::string_view b, std::uint64_t size) {
  if (size < 4 || b.substr(0, 4) != std::string_view("\x7f"
                                                     "ELF",
                                                     4))
    return "not an ELF file (no ELF header)";
  if (size < 64) return fmt::format("truncated: {} bytes, an ELF header needs 64", size);
  // Identification bytes 4, 5 and 6 are the class (2 means 64-bit), the data encoding (1 means
  // little-endian) and the version (1).
  if (b[4] != 2) return "not a 64-bit ELF file";
  if (b[5] != 1) return "not a little-endian ELF file";
  if (b[6] != 1) return "unknown ELF version";
  if (readLe(b, 16, 2) != kElfShared) return "not a shared object (ELF type is not ET_DYN)";
  if (const auto machine = readLe(b, 18, 2); machine != kElfMachine)
    return fmt::format("built for another machine (ELF machine {}, this host runs {})", machine, kMachineName);
  // These are the ELF64 header fields e_phoff at 32, e_phentsize at 54 and e_phnum at 56; entries
  // under 56 bytes could not hold the fields the loop reads.
  const std::uint64_t phoff = readLe(b, 32, 8);
  const std::uint64_t phentsize = readLe(b, 54, 2);
  const std::uint64_t phnum = readLe(b, 56, 2);
  if (phnum == 0) return "no program headers (nothing to load)";
  if (phentsize < 56) return fmt::format("program header size {} is too small", phentsize);
  // Both factors fit in 16 bits, so their product cannot overflow.
  if (!within(phoff, phentsize * phnum, size))
    return fmt::format("truncated: the program headers end past the file's {} bytes", size);
  if (!within(phoff, phentsize * phnum, b.size())) return "program headers past the first 64 KiB of the file";
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const std::size_t at = static_cast<std::size_t>(phoff + i * phentsize);
    const std::uint64_t type = readLe(b, at, 4);
    if (type == 3) return "a program, not a shared library (it names an interpreter)";  // PT_INTERP
    if (type != 1) continue;                                                            // PT_LOAD only
    // Within each 64-bit program header, p_offset sits at 8 and p_filesz at 32.
    const std::uint64_t offset = readLe(b, at + 8, 8);
    const std::uint64_t fileSize = readLe(b, at + 32, 8);
    // When offset plus size wraps, the message shows UINT64_MAX instead of the wrapped sum.
    if (!within(offset, fileSize, size))
      return fmt::format("truncated: loadable segment {} ends at byte {}, the file has {}", i,
                         offset + fileSize < offset ? UINT64_MAX : offset + fileSize, size);
  }
  // A linker writes the section headers last, at the end of the file: a file cut short after its
  // loadable parts loses them first.
  const std::uint64_t shoff = readLe(b, 40, 8);
  const std::uint64_t shentsize = readLe(b, 58, 2);
  const std::uint64_t shnum = readLe(b, 60, 2);
  // A zero shoff means the file has no section headers, so there is nothing to check.
  if (shoff != 0 && !within(shoff, shentsize * shnum, size))
    return fmt::format("truncated: the section headers end past the file's {} bytes", size);
  return std::nullopt;
}

// PE: DOS stub, "PE\0\0", COFF header (x86-64, a DLL), PE32+ optional header; every section's raw
// data inside the file.
std::optional<std::string> peProblem(std::string_view b, std::uint64_t size) {
  if (size < 2 || b.substr(0, 2) != "MZ") return "not a PE file (no MZ header)";
  if (size < 64) return fmt::format("truncated: {} bytes, a DOS header needs 64", size);
  // Offset 60 of the DOS header holds the PE header's position; the 24 bytes cover the 4-byte
  // signature and the 20-byte COFF header.
  const std::uint64_t pe = readLe(b, 60, 4);
  if (!within(pe, 24, size)) return "truncated: the PE header lies past the end of the file";
  if (!within(pe, 24, b.size())) return "PE header past the first 64 KiB of the file";
  if (b.substr(static_cast<std::size_t>(pe), 4) != std::string_view("PE\0\0", 4))
    return "not a PE file (no PE signature)";
  const std::size_t coff = static_cast<std::size_t>(pe + 4);
  if (const auto machine = readLe(b, coff, 2); machine != 0x8664)
    return fmt::format("built for another machine (PE machine 0x{:04x}, this host runs x86-64)", machine);
  const std::uint64_t sections = readLe(b, coff + 2, 2);
  // In the COFF header, the section count sits at +2, the optional header size at +16 and the
  // characteristics at +18, where bit 0x2000 marks a DLL.
  const std::uint64_t optionalSize = readLe(b, coff + 16, 2);
  if ((readLe(b, coff + 18, 2) & 0x2000) == 0) return "not a DLL (the PE file is a program)";
  const std::uint64_t optional = coff + 20;
  // Fewer than two bytes leave no room for the magic read below, which is 0x20b for PE32+.
  if (optionalSize < 2 || !within(optional, optionalSize, size))
    return "truncated: the PE optional header ends past the end of the file";
  if (!within(optional, optionalSize, b.size())) return "PE optional header past the first 64 KiB of the file";
  if (readLe(b, static_cast<std::size_t>(optional), 2) != 0x20b) return "not a 64-bit PE file (no PE32+ header)";
  const std::uint64_t table = optional + optionalSize;
  // Each section header is 40 bytes, and a 16-bit count keeps the product in range.
  if (!within(table, sections * 40, size)) return "truncated: the section table ends past the end of the file";
  if (!within(table, sections * 40, b.size())) return "PE section table past the first 64 KiB of the file";
  for (std::uint64_t i = 0; i < sections; ++i) {
    const std::size_t at = static_cast<std::size_t>(table + i * 40);
    const std::uint64_t rawSize = readLe(b, at + 16, 4);
    const std::uint64_t rawOffset = readLe(b, at + 20, 4);
    // A section with no raw data has nothing in the file to check. Both fields are 32-bit, so the
    // sum in the message cannot overflow.
    if (rawSize != 0 && !within(rawOffset, rawSize, size))
      return fmt::format("truncated: section {} ends at byte {}, the file has {}", i, rawOffset + rawSize, size);
  }
  return std::nullopt;
}

}  // namespace

ModuleFormat nativeModuleFormat() {
#if defined(_WIN32)
  return ModuleFormat::Pe64;
#else
  return ModuleFormat::Elf64;
#endif
}

std::optional<std::string> moduleFileProblem(std::string_view head, std::uint64_t fileSize, ModuleFormat format) {
  // Cutting to the head size makes the whole-buffer overload agree with a head read of the same
  // file, including its "past the first" answers.
  head = head.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kModuleHeadBytes)));
  return format == ModuleFormat::Elf64 ? elfProblem(head, fileSize) : peProblem(head, fileSize);
}

std::optional<std::string> moduleFileProblem(std::string_view bytes, ModuleFormat format) {
  return moduleFileProblem(bytes, bytes.size(), format);
}

Result<void> checkModuleFile(const std::string& path) {
  // Only the head is read, and standard input is refused, so "-" names a file; the full size still
  // comes from stat.
  auto head = readInputFile(path, "module", InputText::Binary, false, kModuleHeadBytes);
  if (!head) return head.failure();
  if (auto problem = moduleFileProblem(head->bytes, head->size, nativeModuleFormat()))
    return Failure::badInput(fmt::format("{}: not a module this host can load: {}", head->name, *problem));
  return {};
}

std::string modulePathArgument(const std::string& value) {
#if defined(_WIN32)
  const bool hasFolder = value.find_first_of("/\\:") != std::string::npos;
  // A bare name gets a current-folder prefix, so the loader takes it as a path instead of
  // searching its library paths. For example, "mod.so" becomes "./mod.so", while "lib/mod.so" and
  // "" stay as they are.
  return hasFolder || value.empty() ? value : ".\\" + value;
#else
  const bool hasFolder = value.find('/') != std::string::npos;
  return hasFolder || value.empty() ? value : "./" + value;
#endif
}

}  // namespace sandbox
