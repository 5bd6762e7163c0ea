// Module files are checked before the system loader sees them: format, machine, and every part the
// loader maps lying inside the file (a truncated file would crash the loader with SIGBUS).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "sandbox/core/module_file.h"
#include "sandbox/core/module_loader.h"
#include "tests/support/command_run.h"

namespace {

namespace fs = std::filesystem;
using sandbox::moduleFileProblem;
using sandbox::ModuleFormat;
using spindrel_test::readFile;

// Writes the low `size` bytes of value, least significant first. For example, 0x8664 with size 2
// gives bytes 0x64, 0x86. The caller keeps offset+size within the string.
void putLe(std::string& bytes, std::size_t offset, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads back what putLe writes. The unsigned char cast stops bytes of 0x80 and above from
// sign-extending.
std::uint64_t getLe(const std::string& bytes, std::size_t offset, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i)
    value |= std::uint64_t(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  return value;
}

// Offset of the first program header of `type` in an ELF image.
std::size_t programHeader(const std::string& elf, std::uint32_t type) {
  // ELF64 header fields: program header table offset at 32 (8 bytes), entry size at 54 and count
  // at 56 (2 bytes each). The result 0 means none was found, since the ELF header itself sits at
  // offset 0.
  const std::size_t phoff = getLe(elf, 32, 8), size = getLe(elf, 54, 2), count = getLe(elf, 56, 2);
  for (std::size_t i = 0; i < count; ++i)
    if (getLe(elf, phoff + i * size, 4) == type) return phoff + i * size;
  return 0;
}

TEST(ModuleFile, ElfHeadersAndSegmentsAreChecked) {
  const std::string module = readFile(sandbox::defaultModulePath());
  ASSERT_GT(module.size(), 4096u);
  // The real module, unchanged, has no problem.
  EXPECT_EQ(moduleFileProblem(module, ModuleFormat::Elf64), std::nullopt);

  // Program header type 1 is a loadable segment (PT_LOAD). The cases below change its fields.
  const std::size_t load = programHeader(module, 1);
  ASSERT_NE(load, 0u);
  // Returns a copy of the module with one change applied, so every case differs from a valid file
  // in one place.
  auto changed = [&](auto change) {
    std::string copy = module;
    change(copy);
    return copy;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t fileSize;
    std::string problem;  // its start
  };
  // Byte 4 is the ELF class and byte 5 the data encoding. Offset 16 is the type (2 is a program),
  // 18 the machine, 32 and 40 the header table offsets. Setting the segment type to 3 (PT_INTERP)
  // marks a program. An offset of ~0 makes offset plus size wrap around. "file cut" and "last byte
  // cut" keep the bytes but claim a shorter file.
  const Case cases[] = {
      {"text", "hello", 5, "not an ELF file (no ELF header)"},
      {"header cut", module.substr(0, 40), 40, "truncated: 40 bytes, an ELF header needs 64"},
      {"file cut", module, 100000, "truncated: loadable segment"},
      {"32-bit", changed([](std::string& b) { b[4] = 1; }), module.size(), "not a 64-bit ELF file"},
      {"big-endian", changed([](std::string& b) { b[5] = 2; }), module.size(), "not a little-endian ELF file"},
      {"program", changed([](std::string& b) { putLe(b, 16, 2, 2); }), module.size(),
       "not a shared object (ELF type is not ET_DYN)"},
      {"machine", changed([](std::string& b) { putLe(b, 18, 40, 2); }), module.size(),
       "built for another machine (ELF machine 40, this host runs "},
      {"headers outside", changed([](std::string& b) { putLe(b, 32, 1ull << 40, 8); }), module.size(),
       "truncated: the program headers end past the file's"},
      {"segment outside", changed([&](std::string& b) { putLe(b, load + 8, module.size(), 8); }), module.size(),
       "truncated: loadable segment"},
      {"offset overflow", changed([&](std::string& b) { putLe(b, load + 8, ~0ull, 8); }), module.size(),
       "truncated: loadable segment"},
      {"interpreter", changed([&](std::string& b) { putLe(b, load, 3, 4); }), module.size(),
       "a program, not a shared library"},
      {"last byte cut", module, module.size() - 1, "truncated: the section headers end past the file's"},
      {"section headers outside", changed([&](std::string& b) { putLe(b, 40, module.size(), 8); }), module.size(),
       "truncated: the section headers end past the file's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The claimed file size is passed apart from the bytes, so truncation can be shown without
    // cutting them.
    const auto problem = moduleFileProblem(c.bytes, c.fileSize, ModuleFormat::Elf64);
    ASSERT_TRUE(problem);
    // Only the start is compared, because some messages go on with host-specific text such as this
    // host's machine.
    EXPECT_EQ(problem->substr(0, c.problem.size()), c.problem) << *problem;
  }
  // A valid ELF module is refused when PE is asked for.
  EXPECT_EQ(moduleFileProblem(module, ModuleFormat::Pe64), "not a PE file (no MZ header)");
}

// A minimal PE32+ DLL: DOS header, PE signature, COFF header, optional header, one section.
std::string peDll() {
  // 0x400 bytes. The PE header sits at 0x40, the COFF fields at 0x44, the optional header at 0x58
  // and the section table at 0x148. The one section's raw data covers 0x200 to 0x400, ending
  // exactly at the end of the file.
  std::string b(0x400, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  // Offset 60 holds where the PE header starts.
  putLe(b, 60, 0x40, 4);
  b.replace(0x40, 4, std::string("PE\0\0", 4));
  putLe(b, 0x44, 0x8664, 2);  // machine
  putLe(b, 0x46, 1, 2);       // sections
  putLe(b, 0x54, 240, 2);     // optional header size
  putLe(b, 0x56, 0x2022, 2);  // DLL, executable image, large addresses
  putLe(b, 0x58, 0x20b, 2);   // PE32+
  const std::size_t section = 0x58 + 240;
  putLe(b, section + 16, 0x200, 4);  // raw size
  putLe(b, section + 20, 0x200, 4);  // raw offset
  return b;
}

TEST(ModuleFile, PeHeadersAndSectionsAreChecked) {
  const std::string dll = peDll();
  EXPECT_EQ(moduleFileProblem(dll, ModuleFormat::Pe64), std::nullopt);
  struct Case {
    const char* name;
    std::size_t offset;
    std::uint64_t value;
    std::size_t size;
    std::uint64_t fileSize;
    std::string problem;
  };
  // Each case patches one field: 0x14c is another machine, 0x0022 drops the DLL flag 0x2000, and
  // 0xFFFF sections cannot fit. "file cut" rewrites the 'M' already at offset 0, so only the
  // claimed size of 768 bytes differs, which falls short of the section's end at 1024.
  const Case cases[] = {
      {"no MZ", 0, 0, 2, dll.size(), "not a PE file (no MZ header)"},
      {"no signature", 0x40, 0, 4, dll.size(), "not a PE file (no PE signature)"},
      {"header outside", 60, 0x10000000, 4, dll.size(), "truncated: the PE header lies past the end of the file"},
      {"machine", 0x44, 0x14c, 2, dll.size(), "built for another machine (PE machine 0x014c, this host runs x86-64)"},
      {"program", 0x56, 0x0022, 2, dll.size(), "not a DLL (the PE file is a program)"},
      {"32-bit", 0x58, 0x10b, 2, dll.size(), "not a 64-bit PE file (no PE32+ header)"},
      {"sections outside", 0x46, 0xFFFF, 2, dll.size(), "truncated: the section table ends past the end of the file"},
      {"file cut", 0, 'M', 1, 0x300, "truncated: section 0 ends at byte 1024, the file has 768"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = dll;
    // The patch is made on a fresh copy each time, so only one field differs from the valid DLL.
    putLe(bytes, c.offset, c.value, c.size);
    EXPECT_EQ(moduleFileProblem(bytes, c.fileSize, ModuleFormat::Pe64), c.problem);
  }
}

TEST(ModuleFile, FilesAreReadAndNamedInTheMessage) {
  const fs::path dir = fs::temp_directory_path() / ("spindrel-module-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string module = readFile(sandbox::defaultModulePath());
  // The first 100000 bytes of the real module: the "file cut" case, written to disk.
  std::ofstream(dir / "cut.so", std::ios::binary) << module.substr(0, 100000);
  const auto cut = sandbox::checkModuleFile((dir / "cut.so").string());
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.failure().kind, sandbox::Failure::Kind::BadInput);
  // rfind with position 0 returns 0 only when the message starts with the path and the prefix.
  EXPECT_EQ(cut.error().rfind((dir / "cut.so").string() + ": not a module this host can load: truncated: ", 0), 0u)
      << cut.error();
  const auto folder = sandbox::checkModuleFile(dir.string());
  ASSERT_FALSE(folder);
  // A folder is refused by its type before any format check.
  EXPECT_EQ(folder.error(), dir.string() + ": is a folder, not a module");
  fs::remove_all(dir);
}

TEST(ModulePathArgument, ABareNameIsAFileHere) {
  struct Case {
    const char* value;
    const char* path;
  };
  // A name with no slash gets "./" so that it names a file in the current folder. This covers "-"
  // too. Names that already hold a slash are kept as given.
  const Case cases[] = {{"spindrel.so", "./spindrel.so"}, {"libm.so.6", "./libm.so.6"}, {"./x.so", "./x.so"},
                        {"/abs/x.so", "/abs/x.so"},       {"dir/x.so", "dir/x.so"},     {"-", "./-"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(sandbox::modulePathArgument(c.value), c.path);
  }
}

}  // namespace
