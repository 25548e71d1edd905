// A program with the reporter's data embedded snapshots its own stack
// three calls deep; every located entry must agree with addr2line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "report/ElfSections.h"
#include "report/EmbeddedData.h"
#include "report/OwnDebugData.h"

namespace {

// Runs the command through the shell and collects its standard output, so callers quote the paths
// they pass. The exit status is dropped, and a pipe that can't be opened gives the same empty text
// as a command that prints nothing.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

// Empty parts in the middle are kept, but a trailing separator adds none: "a||b" gives three
// parts, "a|b|" only two, and empty text gives none.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

// Address minus Base is the offset into the program file that addr2line takes.
struct TFrame {
  unsigned long Address, Base;
  std::string Unit, Class, Procedure;
  unsigned Line;
};

std::vector<TFrame> Frames(const std::string& program) {
  std::vector<TFrame> frames;
  for (const std::string& line : Split(Output("'" + program + "'"), '\n')) {
    const auto f = Split(line, '|');
    // Only lines with exactly six fields are frames; other output is skipped. An empty class still
    // counts as a field, so the later ones keep their places.
    if (f.size() != 6) continue;
    frames.push_back({std::stoul(f[0], nullptr, 16), std::stoul(f[1], nullptr, 16), f[2], f[3], f[4],
                      unsigned(std::stoul(f[5]))});
  }
  return frames;
}

// addr2line's innermost function (without parameters), file name and line.
void Addr2Line(const std::string& program, unsigned long offset, std::string& function, std::string& file, unsigned& line) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "%lx", offset);
  // With -i the innermost inlined function comes first, so the first two output lines, function
  // and then position, are enough.
  const auto lines = Split(Output("addr2line -f -C -i -e '" + program + "' " + hex), '\n');
  ASSERT_GE(lines.size(), 2u);
  // "f3(int)" becomes "f3"; a name without a parenthesis stays whole, as find then returns npos.
  function = lines[0].substr(0, lines[0].find('('));
  // Cuts off what may follow the position after a space, such as "(discriminator 2)".
  const std::string where = lines[1].substr(0, lines[1].find(' '));
  const size_t colon = where.rfind(':');
  file = where.substr(0, colon);
  // "/src/a.cpp" becomes "a.cpp". Without a slash, npos + 1 wraps to 0 and the name is kept whole.
  file = file.substr(file.rfind('/') + 1);
  line = unsigned(std::strtoul(where.c_str() + colon + 1, nullptr, 10));
}

// Runs program but asks addr2line about reference, so the two may differ in debug data as long as
// their code offsets agree.
void ExpectNestedCalls(const std::string& program, const std::string& reference) {
  const std::vector<TFrame> frames = Frames(program);
  std::vector<const TFrame*> calls;
  for (const TFrame& f : frames)
    if (f.Procedure == "f1" || f.Procedure == "f2" || f.Procedure == "f3") calls.push_back(&f);
  // Must be fatal: the loop below indexes exactly three calls.
  ASSERT_EQ(calls.size(), 3u) << program;
  // Innermost call first, the order in which the program has to print its frames.
  const char* expected[] = {"f3", "f2", "f1"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i]);
    const TFrame& f = *calls[i];
    EXPECT_EQ(f.Procedure, expected[i]);
    EXPECT_EQ(f.Class, "");
    std::string function, file;
    unsigned line = 0;
    Addr2Line(reference, f.Address - f.Base, function, file, line);
    EXPECT_EQ(function, expected[i]);
    EXPECT_EQ(f.Unit, file);
    EXPECT_EQ(f.Line, line);
    EXPECT_GT(line, 0u);
  }
}

TEST(CrashStacks, EmbeddedDebugDataNamesFunctionsFileAndLineAsAddr2LineDoes) {
  ExpectNestedCalls(QUILL_STACK_FIXTURE, QUILL_STACK_FIXTURE);
}

TEST(CrashStacks, EmbeddedDebugDataServesWithoutDwarf) {
  const std::string stripped = testing::TempDir() + "CrashStackFixtureStripped";
  ASSERT_EQ(std::system((std::string(QUILL_OBJCOPY) + " --strip-debug '" + QUILL_STACK_FIXTURE + "' '" + stripped + "'").c_str()), 0);
  // grep -c prints 0 when nothing matches, which shows that the copy has lost its line tables.
  EXPECT_EQ(Output("readelf -S --wide '" + stripped + "' | grep -c debug_line"), "0\n");
  ExpectNestedCalls(stripped, QUILL_STACK_FIXTURE);
  // Reached even after a fatal assertion in ExpectNestedCalls, which only leaves that helper.
  std::remove(stripped.c_str());
}

// The assembler section of a real snapshot: the procedure's annotation,
// the call named by its target, and the address marked.
TEST(CrashStacks, TheListingNamesItsProceduresAndMarksTheAddress) {
  const std::string output = Output("'" + std::string(QUILL_STACK_FIXTURE) + "' --listing");
  const size_t listing = output.find("LISTING ");
  ASSERT_NE(listing, std::string::npos) << output;
  const std::vector<std::string> lines = Split(output.substr(listing), '\n');
  ASSERT_GT(lines.size(), 4u);
  // The hexadecimal address follows the eight characters of "LISTING ".
  const unsigned long address = std::stoul(lines[0].substr(8), nullptr, 16);
  char prefix[32];
  // Listing lines start with 16 upper-case digits and two spaces: 0x40113a gives "000000000040113A
  // ".
  std::snprintf(prefix, sizeof prefix, "%016lX  ", address);
  bool marked = false, annotated = false, called = false;
  for (const std::string& line : lines) {
    // rfind with position 0 matches only at the start of the line.
    if (line.rfind(prefix, 0) == 0) marked = line.find("<-- EXCEPTION") != std::string::npos;
    if (line.rfind("; StackFixture.f2 ", 0) == 0) annotated = true;
    if (line.find("call    StackFixture.f3") != std::string::npos) called = true;
  }
  EXPECT_TRUE(marked) << output;
  EXPECT_TRUE(annotated) << output;
  EXPECT_TRUE(called) << output;
  // The listing starts with the annotation of f2.
  EXPECT_EQ(lines[1].rfind("; StackFixture.f2 ", 0), 0u) << output;
}

TEST(CrashStacks, TheProgramCarriesItsOwnDebugData) {
  std::string section;
  ASSERT_TRUE(crashreport::ReadElfSection(QUILL_PROGRAM, ".dldata", section));
  crashreport::TEmbeddedData data;
  ASSERT_TRUE(crashreport::ParseEmbeddedSection(section, false, data));
  EXPECT_EQ(data.Version, 6104);
  EXPECT_GT(data.BuildDate, 46000);  // a date of this century
  // A Release build has no line tables to embed: its options still go in.
  if (QUILL_PROGRAM_HAS_LINES) EXPECT_GT(data.DebugData.size(), 100000u);
  else EXPECT_FALSE(data.HasDebugData);
  EXPECT_FALSE(data.Options.empty());
}

}  // namespace
