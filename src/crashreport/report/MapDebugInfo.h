#pragma once
// Linker map files: the segment, publics and line-number tables of a
// ".map" file beside a module. Names stay positions into the loaded text
// until a lookup cuts them out.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "report/DebugInfoSource.h"

namespace crashreport {

struct TMapAddress {
  uint16_t Segment = 0;
  uint32_t Offset = 0;
};

// Walks the tables of a map text and hands every line to its handlers.
class TDLAbstractMapParser {
public:
  virtual ~TDLAbstractMapParser() = default;
  bool LinesGoBackwards() const { return Backwards; }
  const std::string& BackwardsUnit() const { return BackwardsUnitName; }
  // The text at pos up to its end: "(" starts a bracketed name.
  std::string NameAt(size_t pos) const;

protected:
  // The whole file; empty (no tables) when it cannot be read.
  explicit TDLAbstractMapParser(const std::string& fileName);
  // For parsing text already in memory.
  struct TFromText {};
  TDLAbstractMapParser(TFromText, std::string text) : Text(std::move(text)) {}
  void Parse();

  virtual void OnSegmentClass(TMapAddress address, uint32_t length, size_t className, size_t segmentName) = 0;
  virtual void OnSegment(TMapAddress address, uint32_t length, size_t moduleName, size_t className) = 0;
  virtual void OnPublicByName(TMapAddress address, size_t name) = 0;
  virtual void OnPublicByValue(TMapAddress address, size_t name) = 0;
  virtual void OnLineNumberUnit(size_t unitName, size_t unitFileName) = 0;
  virtual void OnLineNumber(uint32_t line, TMapAddress address) = 0;

  std::string Text;

private:
  bool FindHeader(std::initializer_list<const char*> words);
  void SkipWhite();
  void SkipLine();
  bool AtDigit() const;
  uint32_t ReadHex();
  uint32_t ReadDecimal();
  TMapAddress ReadAddress();
  size_t ReadString();
  size_t Pos = 0;
  bool Backwards = false;
  std::string BackwardsUnitName;
  uint32_t PreviousLineOffset = 0;
  bool HavePreviousLine = false;
};

class TDLMapScanner : public TDLAbstractMapParser {
public:
  explicit TDLMapScanner(const std::string& fileName);
  static std::unique_ptr<TDLMapScanner> FromText(std::string text);

  static constexpr uint32_t NoModuleStart = 0xFFFFFFFF;
  uint32_t ModuleStartOf(uint32_t offset) const;
  std::string ModuleNameOf(uint32_t offset) const;
  int LineNumberOf(uint32_t offset, uint32_t& lineOffset) const;
  std::string ProcedureNameOf(uint32_t offset, uint32_t& offsetInProcedure) const;
  std::string SourceNameOf(uint32_t offset) const;
  int RejectedLines() const { return Rejected; }
  size_t LineCount() const { return Lines.size(); }

protected:
  void OnSegmentClass(TMapAddress, uint32_t, size_t, size_t) override {}
  void OnSegment(TMapAddress address, uint32_t length, size_t moduleName, size_t className) override;
  void OnPublicByName(TMapAddress, size_t) override {}
  void OnPublicByValue(TMapAddress address, size_t name) override;
  void OnLineNumberUnit(size_t unitName, size_t unitFileName) override;
  void OnLineNumber(uint32_t line, TMapAddress address) override;

private:
  TDLMapScanner(TFromText tag, std::string text);
  void Scan();
  struct TSegment {
    uint32_t Start, End;
    size_t Name;
  };
  struct TItem {
    uint32_t Offset;
    size_t Value;  // a text position or a line number
  };
  // The first item with offset's value, else the one just below; -1 when none.
  static int Search(const std::vector<TItem>& items, uint32_t offset);
  // The item for offset when it does not lie below the segment's start.
  const TItem* ItemFor(const std::vector<TItem>& items, uint32_t offset) const;
  std::vector<TSegment> Segments;
  std::vector<TItem> Procedures, Lines, Sources;
  TMapAddress LastAddress;
  bool HaveLastAddress = false;
  uint32_t HighestOffset = 0;
  int Rejected = 0;
  size_t PendingFileName = std::string::npos;
};

class TDLDebugInfoMap : public TDLDebugInfoSource {
public:
  TDLDebugInfoMap(TModuleHandle module, const std::string& filePath);
  bool IsAvailable() const override { return Scanner != nullptr; }
  bool LookupAddress(uintptr_t address, TDLLocationInfo& info) const override;

private:
  std::unique_ptr<TDLMapScanner> Scanner;
};

}  // namespace crashreport
