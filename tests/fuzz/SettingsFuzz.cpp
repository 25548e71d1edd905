// libFuzzer target for the stored settings' checks: the bytes become the
// values of a settings file (texts split at NUL bytes, integers read from
// them), and every value taken must lie within its kind and range, so that
// no file can make a report unreadable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CheckedSettings.h"
#include "MemorySettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // a settings file's worth of values
  // As many values as the program reads; more only slow the run down.
  constexpr size_t MaxValues = 32;
  std::vector<std::string> texts(1);
  for (size_t i = 0; i < size; ++i)
    if (data[i] != 0) texts.back() += static_cast<char>(data[i]);
    else if (texts.size() < MaxValues) texts.emplace_back();
  TMemorySettingsStore store;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string name = "V" + std::to_string(i);
    store.WriteString("Texts", name, texts[i]);
    uint32_t bits = 0;
    for (char c : texts[i].substr(0, 4)) bits = bits * 256 + static_cast<unsigned char>(c);
    store.WriteInteger("Numbers", name, static_cast<int>(bits));
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string name = "V" + std::to_string(i);
    const int decimals = ReadIntegerIn(store, "Numbers", name, 0, 14, 2);
    if (decimals < 0 || decimals > 14) __builtin_trap();
    const std::string format = ReadTextIf(store, "Texts", name, IsDateFormatSetting, "d/mm/yy");
    if (format.size() > 14 || !IsDateFormatSetting(format)) __builtin_trap();
    const std::string font = ReadTextIf(store, "Texts", name, IsFontNameSetting, "Arial");
    if (font.empty() || font.size() > 63) __builtin_trap();
    if (ReadTextIf(store, "Texts", name, IsFolderSetting, "").size() > 4096) __builtin_trap();
  }
  return 0;
}
