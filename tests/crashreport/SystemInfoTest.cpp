// The header's value sources on a fake root of /proc, /sys and /etc files
// (tests/data/crashreport/fakeroot), and their text forms.
#include <gtest/gtest.h>

#include "report/SystemInfo.h"

using namespace crashreport;

namespace {
// Shared by the tests below. With its paths under the fake root, the expected values don't depend
// on the machine running the test.
const TSystemSources Fake(std::string(QUILL_CRASH_DATA_DIR) + "/fakeroot");
}

TEST(SystemInfo, SourcesOnAFakeRoot) {
  // Every source is read while the table is built, before the first comparison. Field only labels
  // a failure.
  struct {
    const char* Field;
    std::string Actual, Expected;
  } cases[] = {
      {"3.1", Fake.UserId(1000), "alice"},
      {"3.1 unknown", Fake.UserId(4242), ""},
      {"3.2", Fake.UserName(1000), "Alice Field"},
      {"3.4", Fake.Company(), ""},
      {"5.1", Fake.ComputerName(), "fieldstation"},
      {"5.2", Fake.TotalMemory(), "16000 Mb"},
      {"5.3", Fake.FreeMemory(), "8001 Mb"},
      {"5.6", Fake.SystemUpTime(), "1 day, 2 hours, 3 minutes, 4 seconds"},
      {"5.7", Fake.Processor(), "Intel(R) Xeon(R) CPU @ 2.10GHz"},
      {"5.10", Fake.VideoCard(), "bochs-drm [1234:1111] (driver 1.0)"},
      {"6.1", Fake.OperatingSystemType(), "Debian GNU/Linux 12 (bookworm)"},
      {"6.2", Fake.OperatingSystemBuild(), "6.1.0-13-amd64"},
      {"6.3", Fake.OperatingSystemUpdate(), "#1 SMP PREEMPT_DYNAMIC Debian 6.1.55-1 (2023-09-29)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Actual, c.Expected) << c.Field;
  // Permitted capabilities, one a line; "ON" only when also effective.
  EXPECT_EQ(Fake.Privileges(), "CAP_CHOWN                       - ON\r\n"
                               "CAP_NET_ADMIN                   - OFF\r\n"
                               "CAP_NET_RAW                     - ON\r\n");
  // Missing files: the empty text or the fall-back.
  const TSystemSources empty("/nonexistent-root");
  EXPECT_EQ(empty.Processor(), "Unknown processor");
  EXPECT_EQ(empty.TotalMemory(), "");
  EXPECT_EQ(empty.Privileges(), "");
  EXPECT_EQ(empty.VideoCard(), "");
  EXPECT_EQ(empty.OperatingSystemType(), "Linux");
}

TEST(SystemInfo, NetworkAdaptersAsFixedWidthEntries) {
  // Gateway, DNS servers and DHCP state start out empty, so the values checked below come from
  // CompleteAdapters, which fills the entries in place.
  std::vector<TAdapterFacts> adapters = {{"eth0", "192.168.1.10", "255.255.255.0", "", "", "", false},
                                         {"wlan0", "10.0.0.7", "255.0.0.0", "", "", "", false}};
  Fake.CompleteAdapters(adapters);
  EXPECT_EQ(adapters[0].Gateway, "192.168.1.1");
  // An adapter without a gateway keeps the empty text; NetworkTexts later writes it as zeros.
  EXPECT_EQ(adapters[1].Gateway, "");
  EXPECT_EQ(adapters[0].Dns1, "192.168.1.1");
  EXPECT_EQ(adapters[0].Dns2, "8.8.8.8");  // the IPv6 server is skipped
  EXPECT_TRUE(adapters[0].Dhcp);
  EXPECT_FALSE(adapters[1].Dhcp);
  const TNetworkTexts t = NetworkTexts(adapters);
  // Each number is padded to three digits, which makes every address 15 characters wide, and the
  // adapters are joined by " - " in their order.
  EXPECT_EQ(t.IpAddress, "192.168.001.010 - 010.000.000.007");
  EXPECT_EQ(t.Submask, "255.255.255.000 - 255.000.000.000");
  EXPECT_EQ(t.Gateway, "192.168.001.001 - 000.000.000.000");
  // Both adapters show the same servers.
  EXPECT_EQ(t.Dns2, "008.008.008.008 - 008.008.008.008");
  // ON and OFF are padded to 15 characters too, so the entries line up with the addresses.
  EXPECT_EQ(t.Dhcp, "ON              - OFF            ");
  // No adapters give an empty text rather than a padded blank.
  EXPECT_EQ(NetworkTexts({}).Dhcp, "");
}

TEST(SystemInfo, TextForms) {
  // Zero still needs a unit, in the singular.
  EXPECT_EQ(ElapsedTimeText(0), "0 second");
  EXPECT_EQ(ElapsedTimeText(61), "1 minute, 1 second");
  // Units that are zero are left out: 172800 + 7200 + 2 seconds has no minutes part.
  EXPECT_EQ(ElapsedTimeText(2 * 86400 + 7200 + 2), "2 days, 2 hours, 2 seconds");
  EXPECT_EQ(CommandLineParameters("\"/opt/q/Quillorane\" -a -b", "/opt/q/Quillorane"), "-a -b");
  // The program path is also recognised without quotes, and the spaces around the parameters are
  // trimmed.
  EXPECT_EQ(CommandLineParameters("/opt/q/Quillorane  wells.txt ", "/opt/q/Quillorane"), "wells.txt");
  EXPECT_EQ(CommandLineParameters("/opt/q/Quillorane", "/opt/q/Quillorane"), "");
  EXPECT_EQ(GigabyteText(0), "0 Gb");
  // A gigabyte is 2^30 bytes here, and trailing zeros are dropped: "1.5", not "1.50".
  EXPECT_EQ(GigabyteText(1073741824ull * 3 / 2), "1.5 Gb");
  // 123456789012 / 1073741824 is about 114.978, rounded to two decimals.
  EXPECT_EQ(GigabyteText(123456789012ull), "114.98 Gb");
  EXPECT_EQ(PaddedAddress(""), "000.000.000.000");
  EXPECT_EQ(LanguageName("de_DE.UTF-8"), "German");
  EXPECT_EQ(LanguageName("C.UTF-8"), "English");
  // An unknown language gives the empty text, while the "C" locale above counts as English.
  EXPECT_EQ(LanguageName("xx_YY"), "");
  // The fourth value, 96, doesn't appear in the text.
  EXPECT_EQ(DisplayModeText({1280, 1024, 24, 96, ""}), "1280 x 1024, 24 bit");
  std::string total, free;
  DiskTexts("/", total, free);
  // The size differs between machines, so only the unit is compared.
  EXPECT_EQ(total.substr(total.size() - 3), " Gb");
  // total still holds the size of "/" here, so the check below also shows that a failed query
  // clears it.
  DiskTexts("/nonexistent-folder", total, free);
  EXPECT_EQ(total, "");
}
