/*
 * Turns raw facts about the user, the machine and the network into short texts for a report. The
 * TSystemSources methods mostly read a text file through Read, pick a line with ValueAfter or
 * PasswdEntry and pass the value to a formatting function. Read puts Root before each path, and
 * with a root set the host name and kernel texts come from files too instead of from the running
 * system. Adapters lists the interfaces first, then CompleteAdapters adds gateway, DNS and DHCP
 * facts by interface name, and NetworkTexts can turn such records into aligned columns.
 */
#include "report/SystemInfo.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <langinfo.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "report/GeneralRoutines.h"
#include "Streams.h"

namespace crashreport {
namespace {

constexpr size_t PrivilegeNameWidth = 31;
// This is the length of a padded address, so "ON" and "OFF" line up with the adapter's address
// entries.
constexpr size_t AdapterEntryWidth = 15;
constexpr char NoAddress[] = "000.000.000.000";

// Capability names by bit, as the kernel numbers them.
const char* const Capabilities[] = {
    "CAP_CHOWN", "CAP_DAC_OVERRIDE", "CAP_DAC_READ_SEARCH", "CAP_FOWNER", "CAP_FSETID", "CAP_KILL", "CAP_SETGID",
    "CAP_SETUID", "CAP_SETPCAP", "CAP_LINUX_IMMUTABLE", "CAP_NET_BIND_SERVICE", "CAP_NET_BROADCAST", "CAP_NET_ADMIN",
    "CAP_NET_RAW", "CAP_IPC_LOCK", "CAP_IPC_OWNER", "CAP_SYS_MODULE", "CAP_SYS_RAWIO", "CAP_SYS_CHROOT", "CAP_SYS_PTRACE",
    "CAP_SYS_PACCT", "CAP_SYS_ADMIN", "CAP_SYS_BOOT", "CAP_SYS_NICE", "CAP_SYS_RESOURCE", "CAP_SYS_TIME",
    "CAP_SYS_TTY_CONFIG", "CAP_MKNOD", "CAP_LEASE", "CAP_AUDIT_WRITE", "CAP_AUDIT_CONTROL", "CAP_SETFCAP",
    "CAP_MAC_OVERRIDE", "CAP_MAC_ADMIN", "CAP_SYSLOG", "CAP_WAKE_ALARM", "CAP_BLOCK_SUSPEND", "CAP_AUDIT_READ",
    "CAP_PERFMON", "CAP_BPF", "CAP_CHECKPOINT_RESTORE"};

// Takes the first line that starts with key, then optional blanks, then ":" or "=". The separator
// test stops a key from matching a longer one: for "model", the line "model name : X" leaves "
// name : X", whose first non-blank is "n", so the search goes on. An absent key and an empty value
// both give "".
std::string ValueAfter(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    const size_t colon = value.find_first_not_of(" \t");
    if (colon == std::string::npos || (value[colon] != ':' && value[colon] != '=')) continue;
    return TrimBlanks(value.substr(colon + 1));
  }
  return {};
}

// Strips one pair of equal quotes; the size test keeps a lone quote from counting as both ends.
std::string Unquoted(std::string text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    text = text.substr(1, text.size() - 2);
  return text;
}

// Rounds to the nearest whole number: "2000" is 1.95 and gives "2 Mb". An empty text stays empty
// instead of becoming "0 Mb".
std::string MegabyteText(const std::string& kilobytes) {
  if (kilobytes.empty()) return {};
  const double kb = std::strtod(kilobytes.c_str(), nullptr);
  return std::to_string(std::llround(kb / 1024.0)) + " Mb";
}

// Matches uid against the third field. Lines with fewer than five fields are passed over, so a
// caller may use index 4 whenever the result is not empty.
std::vector<std::string> PasswdEntry(const std::string& passwd, unsigned uid) {
  std::istringstream in(passwd);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::stringstream parts(line);
    for (std::string f; std::getline(parts, f, ':');) fields.push_back(f);
    if (fields.size() >= 5 && std::strtoul(fields[2].c_str(), nullptr, 10) == uid) return fields;
  }
  return {};
}

// The bytes must already lie in memory in network order, as they do in a socket address, so
// nothing is swapped here.
std::string Dotted(uint32_t networkOrder) {
  in_addr address{networkOrder};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

}  // namespace

// Seconds are written even when zero, and the plural starts above 1: 3600 gives "1 hour, 0
// second".
std::string ElapsedTimeText(uint64_t seconds) {
  const uint64_t days = seconds / 86400, hours = seconds / 3600 % 24, minutes = seconds / 60 % 60, rest = seconds % 60;
  std::string text;
  auto unit = [](uint64_t count, const char* word) {
    return std::to_string(count) + " " + word + (count > 1 ? "s" : "");
  };
  if (days) text += unit(days, "day") + ", ";
  if (hours) text += unit(hours, "hour") + ", ";
  if (minutes) text += unit(minutes, "minute") + ", ";
  return text + unit(rest, "second");
}

// The path is cut off by its length, not compared, so programPath must be as long as the path that
// opens the command line. Quotes around it go first to make the lengths agree, and the extra 1
// skips the blank: "/bin/ab -x" with the path "/bin/ab" leaves "-x". A text no longer than the
// path gives "", which also keeps substr within range.
std::string CommandLineParameters(const std::string& commandLine, const std::string& programPath) {
  std::string text = TrimBlanks(commandLine);
  if (!text.empty() && text[0] == '"') {
    text.erase(0, 1);
    const size_t quote = text.find('"');
    if (quote != std::string::npos) text.erase(quote, 1);
  }
  return TrimBlanks(text.size() > programPath.size() ? text.substr(programPath.size() + 1) : std::string());
}

// The two fixed decimals guard the digits before the point when zeros are stripped: 10 * 2^30
// bytes go from "10.00" to "10." to "10".
std::string GigabyteText(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", double(bytes) / 1073741824.0);
  std::string value = text;
  while (value.back() == '0') value.pop_back();
  if (value.back() == '.') value.pop_back();
  return value + " Gb";
}

// Masking each part to 0..255 holds it to three digits, so the result has 15 characters and fits
// the buffer. A text that does not start with four dotted numbers gives NoAddress, which has the
// same length.
std::string PaddedAddress(const std::string& dotted) {
  unsigned a, b, c, d;
  if (std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return NoAddress;
  char text[20];
  std::snprintf(text, sizeof text, "%03u.%03u.%03u.%03u", a & 255, b & 255, c & 255, d & 255);
  return text;
}

// Each adapter adds one entry to all six texts, so entries at the same position belong to the same
// adapter.
TNetworkTexts NetworkTexts(const std::vector<TAdapterFacts>& adapters) {
  TNetworkTexts t;
  auto add = [](std::string& value, const std::string& entry) { value += entry + " - "; };
  for (const TAdapterFacts& a : adapters) {
    std::string dhcp = a.Dhcp ? "ON" : "OFF";
    dhcp.resize(AdapterEntryWidth, ' ');
    add(t.Dhcp, dhcp);
    add(t.IpAddress, PaddedAddress(a.Address));
    add(t.Submask, PaddedAddress(a.Mask));
    add(t.Gateway, PaddedAddress(a.Gateway));
    add(t.Dns1, PaddedAddress(a.Dns1));
    add(t.Dns2, PaddedAddress(a.Dns2));
  }
  // Drops the " - " after the last entry. Without adapters the texts are empty, and the size test
  // prevents an underflow.
  for (std::string* v : {&t.IpAddress, &t.Submask, &t.Gateway, &t.Dns1, &t.Dns2, &t.Dhcp})
    if (v->size() >= 3) v->resize(v->size() - 3);
  return t;
}

// Root and path are joined without a separator, so path must start with "/". Failure is not
// reported; callers go by an empty text.
std::string TSystemSources::Read(const std::string& path) const {
  std::string text;
  ReadWholeFile(Root + path, text);
  return text;
}

std::string TSystemSources::UserId(unsigned uid) const {
  const auto entry = PasswdEntry(Read("/etc/passwd"), uid);
  return entry.empty() ? std::string() : entry[0].substr(0, 256);
}

// The fifth field can hold several details parted by commas, and the name is the first: "Test
// User,Room 5" gives "Test User".
std::string TSystemSources::UserName(unsigned uid) const {
  const auto entry = PasswdEntry(Read("/etc/passwd"), uid);
  return entry.empty() ? std::string() : TrimBlanks(entry[4].substr(0, entry[4].find(',')));
}

// The kernel prints both masks in hexadecimal. Permitted 3 with effective 1 lists CAP_CHOWN as ON
// and CAP_DAC_OVERRIDE as OFF.
std::string TSystemSources::Privileges() const {
  const std::string status = Read("/proc/self/status");
  const std::string permitted = ValueAfter(status, "CapPrm"), effective = ValueAfter(status, "CapEff");
  if (permitted.empty()) return {};
  const uint64_t prm = std::strtoull(permitted.c_str(), nullptr, 16), eff = std::strtoull(effective.c_str(), nullptr, 16);
  std::string text;
  for (unsigned bit = 0; bit < 64; ++bit) {
    if (!(prm >> bit & 1)) continue;
    // A bit beyond the table is shown by number, starting with "CAP_41".
    std::string name = bit < std::size(Capabilities) ? Capabilities[bit] : "CAP_" + std::to_string(bit);
    // Taking the larger size pads short names without ever cutting a long one.
    name.resize(std::max(name.size(), PrivilegeNameWidth), ' ');
    text += name + ((eff >> bit & 1) ? " - ON" : " - OFF") + "\r\n";
  }
  return text;
}

std::string TSystemSources::ComputerName() const {
  // The qualification is needed: the plain name would find this method and recurse without end.
  if (Root.empty()) return crashreport::ComputerName();
  return TrimBlanks(Read("/proc/sys/kernel/hostname")).substr(0, 15);
}

// A value such as "16384000 kB" is cut at the blank and gives "16000 Mb".
std::string TSystemSources::TotalMemory() const {
  std::string kb = ValueAfter(Read("/proc/meminfo"), "MemTotal");
  return MegabyteText(kb.substr(0, kb.find(' ')));
}

// MemAvailable is the kernel's estimate of what programs can still get, including cache it can
// reclaim, unlike MemFree.
std::string TSystemSources::FreeMemory() const {
  std::string kb = ValueAfter(Read("/proc/meminfo"), "MemAvailable");
  return MegabyteText(kb.substr(0, kb.find(' ')));
}

// The file holds two numbers; strtod stops after the first, the uptime, and the cast drops its
// fraction.
std::string TSystemSources::SystemUpTime() const {
  const std::string text = Read("/proc/uptime");
  if (text.empty()) return {};
  return ElapsedTimeText(uint64_t(std::strtod(text.c_str(), nullptr)));
}

// ValueAfter stops at the first match, so the first processor listed is described. Without a model
// name the text is built from the numbers, such as "X - Family 6 Model 60".
std::string TSystemSources::Processor() const {
  const std::string info = Read("/proc/cpuinfo");
  std::string name = ValueAfter(info, "model name");
  if (name.empty()) {
    name = ValueAfter(info, "vendor_id");
    const std::string family = ValueAfter(info, "cpu family");
    if (!name.empty() && !family.empty()) name += " - Family " + family + " Model " + ValueAfter(info, "model");
  }
  return name.empty() ? "Unknown processor" : name;
}

std::string TSystemSources::VideoCard() const {
  // The first graphics card: its driver and PCI id, the driver's version.
  const std::string uevent = Read("/sys/class/drm/card0/device/uevent");
  const std::string driver = ValueAfter(uevent, "DRIVER");
  if (driver.empty()) return {};
  const std::string id = ValueAfter(uevent, "PCI_ID");
  const std::string version = TrimBlanks(Read("/sys/module/" + driver + "/version"));
  return driver + (id.empty() ? "" : " [" + id + "]") + " (driver " + version + ")";
}

std::string TSystemSources::OperatingSystemType() const {
  std::string release = Read("/etc/os-release");
  if (release.empty()) release = Read("/usr/lib/os-release");
  std::string name = Unquoted(ValueAfter(release, "PRETTY_NAME"));
  if (name.empty()) name = Unquoted(ValueAfter(release, "NAME"));
  return name.empty() ? "Linux" : name;
}

// uname would describe the running machine, so with a root set the file is read instead.
std::string TSystemSources::OperatingSystemBuild() const {
  if (!Root.empty()) return TrimBlanks(Read("/proc/sys/kernel/osrelease"));
  utsname names{};
  return ::uname(&names) == 0 ? names.release : "";
}

std::string TSystemSources::OperatingSystemUpdate() const {
  if (!Root.empty()) return TrimBlanks(Read("/proc/sys/kernel/version"));
  utsname names{};
  return ::uname(&names) == 0 ? TrimBlanks(names.version) : "";
}

// Records are matched by Name, which must be set beforehand. A gateway already present is kept,
// DNS entries are replaced only when servers are found, and Dhcp is always set anew.
void TSystemSources::CompleteAdapters(std::vector<TAdapterFacts>& adapters) const {
  // Default routes: "Iface Destination Gateway ..." in hexadecimal, network order.
  std::istringstream routes(Read("/proc/net/route"));
  std::string line;
  // The first line holds the column headings.
  std::getline(routes, line);
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway;
    fields >> iface >> destination >> gateway;
    if (destination != "00000000") continue;
    // The file prints the address as a native integer, so parsing it restores the network byte
    // order in memory: on a little-endian machine "0101A8C0" gives 192.168.1.1. An interface's
    // first default route wins, since Gateway is no longer empty afterwards.
    for (TAdapterFacts& a : adapters)
      if (a.Name == iface && a.Gateway.empty()) a.Gateway = Dotted(uint32_t(std::strtoul(gateway.c_str(), nullptr, 16)));
  }
  std::vector<std::string> servers;
  std::istringstream resolver(Read("/etc/resolv.conf"));
  while (std::getline(resolver, line)) {
    std::istringstream fields(line);
    std::string key, value;
    fields >> key >> value;
    in_addr probe{};
    // inet_pton with AF_INET turns away IPv6 servers, which the dotted columns cannot show.
    if (key == "nameserver" && inet_pton(AF_INET, value.c_str(), &probe) == 1) servers.push_back(value);
  }
  // A lease file that names the interface: DHCP is on.
  std::string leases;
  // All files are joined into one text, each behind a "#file" line, so one search covers both
  // names and contents. A folder that cannot be opened is skipped.
  for (const char* folder : {"/var/lib/dhcp", "/var/lib/dhclient", "/var/lib/NetworkManager", "/run/systemd/netif/leases"}) {
    if (DIR* dir = ::opendir((Root + folder).c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        leases += "\n#file " + name + "\n" + Read(std::string(folder) + "/" + name);
      }
      ::closedir(dir);
    }
  }
  for (TAdapterFacts& a : adapters) {
    if (servers.size() > 0) a.Dns1 = servers[0];
    if (servers.size() > 1) a.Dns2 = servers[1];
    // Any of three traces counts: a quoted interface statement, a file name starting with the
    // interface name, or one containing, for example, "-eth0.lease".
    a.Dhcp = leases.find("interface \"" + a.Name + "\"") != std::string::npos ||
             leases.find("#file " + a.Name) != std::string::npos ||
             leases.find("-" + a.Name + ".lease") != std::string::npos;
  }
}

// An interface with several IPv4 addresses gives one record for each of them.
std::vector<TAdapterFacts> TSystemSources::Adapters() const {
  std::vector<TAdapterFacts> adapters;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return adapters;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // ifa_addr can be null for an interface without an address, so it is tested before the family
    // is read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK)) continue;
    TAdapterFacts a;
    a.Name = i->ifa_name;
    a.Address = Dotted(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    if (i->ifa_netmask) a.Mask = Dotted(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
    adapters.push_back(a);
  }
  ::freeifaddrs(list);
  CompleteAdapters(adapters);
  return adapters;
}

// The code ends at the first "_", "." or "@", so "pt_BR.UTF-8" looks up "pt". A language not in
// the table gives "".
std::string LanguageName(const std::string& locale) {
  // Never destroyed: the leak report at exit still reads it.
  static const std::map<std::string, std::string>& Names = *new std::map<std::string, std::string>{
      {"ar", "Arabic"}, {"cs", "Czech"}, {"da", "Danish"}, {"de", "German"}, {"el", "Greek"}, {"en", "English"},
      {"es", "Spanish"}, {"fi", "Finnish"}, {"fr", "French"}, {"he", "Hebrew"}, {"hu", "Hungarian"}, {"it", "Italian"},
      {"ja", "Japanese"}, {"ko", "Korean"}, {"nb", "Norwegian"}, {"nl", "Dutch"}, {"pl", "Polish"}, {"pt", "Portuguese"},
      {"ro", "Romanian"}, {"ru", "Russian"}, {"sk", "Slovak"}, {"sv", "Swedish"}, {"tr", "Turkish"}, {"uk", "Ukrainian"},
      {"zh", "Chinese"}};
  if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return "English";
  const std::string code = locale.substr(0, locale.find_first_of("_.@"));
  const auto it = Names.find(code);
  return it == Names.end() ? std::string() : it->second;
}

// This follows the locale chosen with setlocale, not the environment variables themselves.
std::string CharsetName() { return nl_langinfo(CODESET); }

// f_bavail leaves out the blocks reserved for privileged users, so free can be less than total
// minus used. Widening before the multiplication avoids overflow where block counts have 32 bits.
void DiskTexts(const std::string& path, std::string& total, std::string& free) {
  total.clear();
  free.clear();
  struct statvfs info;
  if (::statvfs(path.c_str(), &info) != 0) return;
  total = GigabyteText(uint64_t(info.f_blocks) * info.f_frsize);
  free = GigabyteText(uint64_t(info.f_bavail) * info.f_frsize);
}

std::string DisplayModeText(const TDisplayFacts& d) {
  return std::to_string(d.Width) + " x " + std::to_string(d.Height) + ", " + std::to_string(d.BitsPerPixel) + " bit";
}

}  // namespace crashreport
