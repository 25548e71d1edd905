#pragma once
// The sources of the report header's values on Linux: user, computer,
// operating system and network, each as the text the header shows. Files
// are read under a root folder ("" for the real /proc, /sys and /etc), so
// tests run them on a fake one. No source throws: a missing file gives
// the empty text or the fixed fall-back.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace crashreport {

// "1 day, 2 hours, 3 minutes, 4 seconds" (zero units left out but seconds).
std::string ElapsedTimeText(uint64_t seconds);
// The command line without the program's path (quoted or not), trimmed.
std::string CommandLineParameters(const std::string& commandLine, const std::string& programPath);
// 123456789 bytes as "0.11 Gb" (at most two decimals, "." as separator).
std::string GigabyteText(uint64_t bytes);
// "192.168.001.010"; an empty text gives "000.000.000.000".
std::string PaddedAddress(const std::string& dotted);

struct TAdapterFacts {
  std::string Name;          // "eth0"
  std::string Address, Mask, Gateway, Dns1, Dns2;  // dotted, "" for none
  bool Dhcp = false;
};
struct TNetworkTexts {
  std::string IpAddress, Submask, Gateway, Dns1, Dns2, Dhcp;
};
// One 15-character entry per adapter, joined by " - ".
TNetworkTexts NetworkTexts(const std::vector<TAdapterFacts>& adapters);

// What the window system's side knows (kept in a plain record by the Qt
// backend; the crash path only reads it).
struct TDisplayFacts {
  int Width = 0, Height = 0, BitsPerPixel = 0, Dpi = 0;
  std::string DefaultPrinter;
};

class TSystemSources {
public:
  explicit TSystemSources(std::string root = "") : Root(std::move(root)) {}

  std::string UserId(unsigned uid) const;     // log-on name from passwd
  std::string UserName(unsigned uid) const;   // GECOS full name
  std::string Company() const { return {}; }
  // One line per permitted capability: name padded to 31, " - ON" when
  // also effective, else " - OFF".
  std::string Privileges() const;
  std::string ComputerName() const;
  std::string TotalMemory() const;  // "1234 Mb"
  std::string FreeMemory() const;
  std::string SystemUpTime() const;
  std::string Processor() const;
  std::string VideoCard() const;
  std::string OperatingSystemType() const;  // PRETTY_NAME of os-release
  std::string OperatingSystemBuild() const;  // kernel release
  std::string OperatingSystemUpdate() const;  // kernel version
  // The adapters with their gateways, DNS servers and DHCP state, from
  // getifaddrs (real root only) and the root's route, resolver and lease files.
  std::vector<TAdapterFacts> Adapters() const;
  void CompleteAdapters(std::vector<TAdapterFacts>& adapters) const;

private:
  std::string Read(const std::string& path) const;
  std::string Root;
};

// The language's English name from a locale name ("de_DE.UTF-8": "German").
std::string LanguageName(const std::string& locale);
// The codeset of the current locale ("UTF-8").
std::string CharsetName();
// Total and free bytes of the file system holding path, as " Gb" texts
// (both empty when it cannot be asked).
void DiskTexts(const std::string& path, std::string& total, std::string& free);
std::string DisplayModeText(const TDisplayFacts& display);

}  // namespace crashreport
