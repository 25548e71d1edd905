#include "ComponentStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "AllDefs.h"
#include "Streams.h"
#include "TestGrid.h"
#include "Tolerance.h"

namespace {
std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

template <class F>
std::string Written(F write) {
  TMemoryStream stream;
  TWriter writer(stream);
  write(writer);
  return stream.DataString();
}
}  // namespace

TEST(ComponentStream, IntegersTakeTheSmallestForm) {
  struct Case {
    int32_t value;
    const char* bytes;
  } cases[] = {
      {0, "0200"},          {127, "027f"},         {-128, "0280"},       {128, "038000"},
      {-129, "037fff"},     {32767, "03ff7f"},     {-32768, "030080"},   {32768, "0400800000"},
      {-32769, "04ff7fffff"}, {INT32_MIN, "0400000080"}, {INT32_MAX, "04ffffff7f"},
  };
  for (const Case& c : cases) {
    const std::string bytes = Written([&](TWriter& w) { w.WriteInteger(c.value); });
    EXPECT_EQ(Hex(bytes), c.bytes) << c.value;
    TMemoryStream in(bytes);
    TReader reader(in);
    EXPECT_EQ(reader.ReadInteger(), c.value);
  }
}

// Expected bytes: numpy's 80-bit long double (tests/reference/grid/extended_reals.py).
TEST(ComponentStream, RealsAreExtendedPrecision) {
  struct Case {
    double value;
    const char* bytes;
  } cases[] = {
      {0.0, "00000000000000000000"},
      {-0.0, "00000000000000000080"},
      {1.0, "0000000000000080ff3f"},
      {-2.5, "00000000000000a000c0"},
      {0.1, "00d0ccccccccccccfb3f"},
      {1e+300, "00e0ac0340e421bfe343"},
      {-1e-300, "00c89ac717fe70ab1abc"},
      {5e-324, "0000000000000080cd3b"},
      {2.2250738585072014e-308, "0000000000000080013c"},
      {123456.789, "0048b6f3fd6420f10f40"},
      {HUGE_VAL, "0000000000000080ff7f"},
      {-HUGE_VAL, "0000000000000080ffff"},
  };
  for (const Case& c : cases) {
    const std::string bytes = Written([&](TWriter& w) { w.WriteFloat(c.value); });
    EXPECT_EQ(Hex(bytes), std::string("05") + c.bytes) << c.value;
    TMemoryStream in(bytes);
    TReader reader(in);
    const double back = reader.ReadFloat();
    EXPECT_EQ(back, c.value);
    EXPECT_EQ(std::signbit(back), std::signbit(c.value));
  }
  // Narrowing rounds to nearest, ties to even: 1 + 2^-60 and 1 + 2^-53 are 1.
  for (const char* hex : {"0800000000000080ff3f", "0004000000000080ff3f"}) {
    const std::string bytes = Unhex(hex);
    EXPECT_EQ(ExtendedToDouble(reinterpret_cast<const uint8_t*>(bytes.data())), 1.0) << hex;
  }
  // An integer tag reads as a real.
  TMemoryStream in(Written([](TWriter& w) { w.WriteInteger(-7); }));
  TReader reader(in);
  EXPECT_EQ(reader.ReadFloat(), -7.0);
}

TEST(ComponentStream, StringsChooseTheirTag) {
  EXPECT_EQ(Hex(Written([](TWriter& w) { w.WriteString("ab"); })), "06026162");
  EXPECT_EQ(Hex(Written([](TWriter& w) { w.WriteString(std::string(256, 'x')); })).substr(0, 10), "0c00010000");
  // Non-ASCII text is stored as UTF-8.
  EXPECT_EQ(Hex(Written([](TWriter& w) { w.WriteString("\xC3\xA9"); })), "1402000000c3a9");
  EXPECT_EQ(Hex(Written([](TWriter& w) { w.WriteBinary("xyz"); })), "0a0300000078797a");

  // Single-byte strings are Windows-1252; UTF-16 strings are converted.
  TMemoryStream in(Unhex("0601e9") + Unhex("0c01000000") + "\x80" + Unhex("12020000004100ac20") +
                   Unhex("1402000000c3a9"));
  TReader reader(in);
  EXPECT_EQ(reader.ReadString(), "\xC3\xA9");
  EXPECT_EQ(reader.ReadString(), "\xE2\x82\xAC");
  EXPECT_EQ(reader.ReadString(), "A\xE2\x82\xAC");
  EXPECT_EQ(reader.ReadString(), "\xC3\xA9");
}

TEST(ComponentStream, ListsSignatureAndOtherKinds) {
  const std::string bytes = Written([](TWriter& w) {
    w.WriteSignature();
    w.WriteListBegin();
    w.WritePropName("Name");
    w.WriteBoolean(true);
    w.WriteBoolean(false);
    w.WriteIdent("alCenter");
    w.WriteBinary(std::string("\x02\x00\x02", 3));
    w.WriteSet({"goEditing", "goTabs"});
    w.WriteListEnd();
  });
  EXPECT_EQ(bytes.substr(0, 5), std::string("TPF0\x01"));
  TMemoryStream in(bytes);
  TReader reader(in);
  reader.ReadSignature();
  reader.ReadListBegin();
  EXPECT_FALSE(reader.EndOfList());
  EXPECT_EQ(reader.ReadPropName(), "Name");
  EXPECT_TRUE(reader.ReadBoolean());
  EXPECT_FALSE(reader.ReadBoolean());
  EXPECT_EQ(reader.ReadIdent(), "alCenter");
  EXPECT_EQ(reader.ReadBinary(), std::string("\x02\x00\x02", 3));
  EXPECT_EQ(reader.ReadSet(), (std::vector<std::string>{"goEditing", "goTabs"}));
  EXPECT_TRUE(reader.EndOfList());
  reader.ReadListEnd();
}

TEST(ComponentStream, SkipValueSkipsEveryKind) {
  const std::string bytes = Written([](TWriter& w) {
    w.WriteListBegin();
    w.WriteInteger(100000);
    w.WriteFloat(2.5);
    w.WriteString("text");
    w.WriteIdent("x");
    w.WriteBinary("bin");
    w.WriteSet({"a"});
    w.WriteCollectionBegin();
    w.WriteListBegin();
    w.WritePropName("Item");
    w.WriteInteger(1);
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteInteger(42);
  });
  TMemoryStream in(bytes);
  TReader reader(in);
  reader.SkipValue();
  EXPECT_EQ(reader.ReadInteger(), 42);
}

TEST(ComponentStream, ReadErrors) {
  auto reading = [](const std::string& bytes, auto read) {
    TMemoryStream in(bytes);
    TReader reader(in);
    read(reader);
  };
  EXPECT_THROW(reading("TPF1", [](TReader& r) { r.ReadSignature(); }), EReadError);
  EXPECT_THROW(reading(Unhex("0601"), [](TReader& r) { r.ReadInteger(); }), EReadError);  // string, not integer
  EXPECT_THROW(reading(Unhex("0200"), [](TReader& r) { r.ReadString(); }), EReadError);
  EXPECT_THROW(reading(Unhex("0200"), [](TReader& r) { r.ReadListEnd(); }), EReadError);
  EXPECT_THROW(reading(Unhex("06056162"), [](TReader& r) { r.ReadString(); }), EReadError);  // truncated
  EXPECT_THROW(reading(Unhex("03ff"), [](TReader& r) { r.ReadInteger(); }), EReadError);
  EXPECT_THROW(reading("", [](TReader& r) { r.ReadValue(); }), EReadError);
}

TEST(ComponentStream, ClassRegistry) {
  EXPECT_TRUE(IsClassRegistered("TPairValues"));
  EXPECT_FALSE(IsClassRegistered("TNoSuchClass"));
  EXPECT_EQ(CreateRegisteredObject("TNoSuchClass"), nullptr);
  auto object = CreateRegisteredObject("TPairValues");
  ASSERT_NE(dynamic_cast<TPairValues*>(object.get()), nullptr);
}

TEST(ComponentStream, PairValuesRoundTripXFirst) {
  TPairValues pair;
  pair.X = 1.25;
  pair.Y = -3e-7;
  TMemoryStream stream;
  TWriter writer(stream);
  pair.WriteValues(writer);
  // X then Y, each a tagged extended real.
  ASSERT_EQ(stream.Size(), 22);
  stream.SetPosition(0);
  TReader check(stream);
  EXPECT_EQ(check.ReadFloat(), 1.25);
  stream.SetPosition(0);
  TReader reader(stream);
  TPairValues back;
  back.ReadValues(reader);
  EXPECT_EQ(back.X, 1.25);
  EXPECT_EQ(back.Y, -3e-7);
}

TEST(Encodings, Utf8Validity) {
  struct Case {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"plain ascii text", true},
      {"\xC3\xA9t\xC3\xA9", true},
      {"\xE2\x82\xAC 12", true},
      {"\xF0\x9F\x98\x80", true},
      {"caf\xE9", false},          // Windows-1252 e acute
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x82", false},          // truncated
      {"abcdefgh\x80", false},      // after a fast ASCII block
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << Hex(c.bytes);
    // The decoder takes exactly the valid sequences, and leaves the index
    // where the first invalid one starts.
    const std::string_view text(c.bytes);
    size_t i = 0;
    char32_t cp = 0;
    while (i < text.size()) {
      const size_t at = i;
      if (!NextUtf8(text, i, cp)) {
        EXPECT_EQ(i, at);
        break;
      }
    }
    EXPECT_EQ(i == text.size(), c.valid) << Hex(c.bytes);
  }
  size_t i = 0;
  char32_t cp = 0;
  ASSERT_TRUE(NextUtf8("\xF0\x9F\x98\x80", i, cp));
  EXPECT_EQ(cp, U'\U0001F600');
  EXPECT_EQ(i, 4u);
}

// Expected text: Python's cp1252 codec (tests/reference/grid/extended_reals.py).
TEST(Encodings, Windows1252ToUtf8) {
  std::ifstream file(TestDataPath("grid/cp1252_utf8.txt"));
  std::string entry;
  int checked = 0;
  while (file >> entry) {
    const int byte = std::stoi(entry.substr(0, 2), nullptr, 16);
    EXPECT_EQ(Hex(Windows1252ToUtf8(std::string(1, static_cast<char>(byte)))), entry.substr(3)) << entry;
    ++checked;
  }
  EXPECT_EQ(checked, 123);
  // The five unassigned bytes keep their numbers as control characters.
  EXPECT_EQ(Hex(Windows1252ToUtf8("\x81")), "c281");
  EXPECT_EQ(Windows1252ToUtf8("plain"), "plain");
}
