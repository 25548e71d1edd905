/*
 * Reads a setting from the store and returns it only if it passes a range test or a check
 * function, else the caller's fallback. The fallback itself is not checked. The functions below
 * the two readers fit ReadTextIf's valid parameter.
 */
#include "CheckedSettings.h"

#include <algorithm>

int ReadIntegerIn(ISettingsStore& store, const std::string& key, const std::string& name, int low, int high,
                  int fallback) {
  const std::optional<int> value = store.ReadInteger(key, name);
  return value && *value >= low && *value <= high ? *value : fallback;
}

std::string ReadTextIf(ISettingsStore& store, const std::string& key, const std::string& name,
                       bool (*valid)(std::string_view), const std::string& fallback) {
  std::optional<std::string> value = store.ReadString(key, name);
  return value && valid(*value) ? std::move(*value) : fallback;
}

// Takes three fields in turn: "dd/MM/yyyy" passes, "d/m.y" fails on its second separator, "d/d/y"
// on the repeated day and "ddMMyyyy" for want of a separator.
bool IsDateFormatSetting(std::string_view format) {
  bool seen[3] = {false, false, false};
  char separator = 0;
  size_t i = 0;
  for (int field = 0; field < 3; ++field) {
    if (field > 0) {
      if (i >= format.size() || std::string_view("/-. ").find(format[i]) == std::string_view::npos) return false;
      if (separator && format[i] != separator) return false;
      separator = format[i++];
    }
    if (i >= format.size()) return false;
    const char letter = static_cast<char>(format[i] | 0x20);  // lower case
    const int kind = letter == 'd' ? 0 : letter == 'm' ? 1 : letter == 'y' ? 2 : -1;
    if (kind < 0 || seen[kind]) return false;
    seen[kind] = true;
    size_t run = 0;
    while (i < format.size() && (format[i] | 0x20) == letter) ++i, ++run;
    if (run > 4) return false;
  }
  // Anything after the third field makes the format invalid.
  return i == format.size();
}

namespace {
bool Printable(std::string_view text) {
  // The cast keeps UTF-8 bytes above 0x7F from counting as negative, and so as control characters.
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}
}  // namespace

// The limit counts bytes, so a non-ASCII letter uses up two or more.
bool IsFontNameSetting(std::string_view name) { return !name.empty() && name.size() <= 63 && Printable(name); }

bool IsFolderSetting(std::string_view folder) { return folder.size() <= 4096 && Printable(folder); }
