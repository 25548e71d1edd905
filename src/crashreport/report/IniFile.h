#pragma once
// The crash reporter's own ini files ("DeroroLog.ini": dialog layout, the
// user's e-mail address). Keys keep their names as written; sections match
// case-insensitively, as do keys. A file name without a folder lies in
// PrivateFolder(); when no writable place is found IniRead gives the
// default and IniWrite does nothing. Lines end in CR-LF.
#include <string>

namespace crashreport {

// At most 2048 characters.
std::string IniRead(const std::string& fileName, const std::string& section, const std::string& key,
                    const std::string& defaultValue);
void IniWrite(const std::string& fileName, const std::string& section, const std::string& key,
              const std::string& value);

}  // namespace crashreport
