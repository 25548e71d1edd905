#include "report/DebugInfoSource.h"

#include <functional>

#include "report/CompactDebugInfo.h"
#include "report/DwarfDebugInfo.h"
#include "report/MapDebugInfo.h"
#include "report/TD32DebugInfo.h"

namespace crashreport {

bool CreateDebugInfoSource(TModuleHandle module, const std::string& filePath, std::unique_ptr<TDLDebugInfoSource>& source) {
  if (source) return source->IsAvailable();
  using TMaker = std::function<std::unique_ptr<TDLDebugInfoSource>()>;
  const TMaker makers[] = {
      [&] { return std::make_unique<TDLDebugInfoMap>(module, filePath); },
      [&] { return std::make_unique<TDLDebugInfoTD32>(module, filePath); },
      [&] { return std::make_unique<TDLDebugInfoCompact>(module, filePath); },
      [&] { return std::make_unique<TDLDebugInfoDwarf>(module, filePath); },
  };
  for (const TMaker& make : makers) {
    // A damaged file makes its own kind unavailable; the next kind is
    // tried, so one bad file beside a module cannot cost the report.
    std::unique_ptr<TDLDebugInfoSource> candidate;
    try {
      candidate = make();
    } catch (const std::exception&) {
      continue;
    }
    if (candidate && candidate->IsAvailable()) {
      source = std::move(candidate);
      return true;
    }
  }
  return false;
}

}  // namespace crashreport
