#pragma once
// Reads of stored settings that keep each value to its kind and range. The
// settings file is outside input (edited by hand, written by another
// version, damaged): a value that is absent, of another kind or out of its
// range gives the default, silently, so no stored value can make a report
// unreadable.
#include <string>
#include <string_view>

#include "SettingsStore.h"

// An integer within [low, high].
int ReadIntegerIn(ISettingsStore& store, const std::string& key, const std::string& name, int low, int high,
                  int fallback);
// A text that `valid` accepts.
std::string ReadTextIf(ISettingsStore& store, const std::string& key, const std::string& name,
                       bool (*valid)(std::string_view), const std::string& fallback);

// A short date format: day, month and year fields (1 to 4 of d, m or y
// each, any case) in some order, joined by one separator of "/-. ".
bool IsDateFormatSetting(std::string_view format);
// A font's face name: 1 to 63 printable characters.
bool IsFontNameSetting(std::string_view name);
// A folder: at most 4,096 bytes, no control characters.
bool IsFolderSetting(std::string_view folder);
