/*
 * Flags list themselves in one shared registry while they live, so raising reaches each without
 * knowing its owner.
 */
#include "DataChanged.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<TDataChangedFlag*>& Flags() {
  // Built during the first flag's constructor, so it outlives even static flags.
  static std::vector<TDataChangedFlag*> flags;
  return flags;
}
}  // namespace

TDataChangedFlag::TDataChangedFlag() { Flags().push_back(this); }

TDataChangedFlag::~TDataChangedFlag() {
  auto& flags = Flags();
  flags.erase(std::remove(flags.begin(), flags.end(), this), flags.end());
}

void RaiseDataChangedFlags() {
  for (TDataChangedFlag* flag : Flags()) *flag = true;
}

int DataChangedFlagCount() { return static_cast<int>(Flags().size()); }
