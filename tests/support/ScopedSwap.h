#pragma once
// Installs a process-wide service (a result-log writer, a fitting service)
// for one scope and puts the previous one back when the scope ends, also
// when a failed assertion leaves the test early, so that no stand-in leaks
// into later tests.
//
//   TScopedSwap writer(SetResultLogWriter, TResultLogWriter([&](...) {...}));
#include <utility>

template <class Service>
class TScopedSwap {
public:
  using TSetter = Service (*)(Service);
  TScopedSwap(TSetter set, Service value) : Set(set), Previous(set(std::move(value))) {}
  ~TScopedSwap() { Set(std::move(Previous)); }
  TScopedSwap(const TScopedSwap&) = delete;
  TScopedSwap& operator=(const TScopedSwap&) = delete;

private:
  TSetter Set;
  Service Previous;
};
