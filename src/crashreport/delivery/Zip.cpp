#include "delivery/Zip.h"

#include <minizip/zip.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <ctime>
#include <random>

#include "Streams.h"

namespace crashreport {
namespace {

constexpr int CompressionLevel = 9;
constexpr int MemoryLevel = 8;
constexpr size_t InflateStep = 256;

// The DOS date in the high 16 bits, the time in the low 16 bits.
uLong DosDateTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  const unsigned year = local.tm_year + 1900 < 1980 ? 0 : unsigned(local.tm_year + 1900 - 1980);
  const uLong date = (year << 9) | (unsigned(local.tm_mon + 1) << 5) | unsigned(local.tm_mday);
  const uLong time = (unsigned(local.tm_hour) << 11) | (unsigned(local.tm_min) << 5) | unsigned(local.tm_sec / 2);
  return (date << 16) | time;
}

// Raw deflate of a whole buffer.
bool Deflate(const std::string& input, std::string& output) {
  z_stream stream{};
  if (deflateInit2(&stream, CompressionLevel, Z_DEFLATED, -MAX_WBITS, MemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  output.resize(deflateBound(&stream, uLong(input.size())) + 16);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = uInt(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(output.data());
  stream.avail_out = uInt(output.size());
  const int result = deflate(&stream, Z_FINISH);
  output.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

// Traditional zip encryption (the PKWARE stream cipher every zip tool
// reads), applied to the raw entry: the library's own produced archives
// that no tool could open with the right password.
class TZipCipher {
public:
  explicit TZipCipher(const std::string& password) {
    for (char c : password) Update(static_cast<uint8_t>(c));
  }
  uint8_t Encode(uint8_t plain) {
    const uint8_t cipher = plain ^ StreamByte();
    Update(plain);
    return cipher;
  }

private:
  static uint32_t Crc(uint32_t crc, uint8_t byte) { return CrcTable()[(crc ^ byte) & 0xFF] ^ (crc >> 8); }
  static const z_crc_t* CrcTable() {
    static const z_crc_t* table = get_crc_table();
    return table;
  }
  uint8_t StreamByte() const {
    const uint32_t t = (Keys[2] | 2) & 0xFFFF;
    return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
  }
  void Update(uint8_t c) {
    Keys[0] = Crc(Keys[0], c);
    Keys[1] = (Keys[1] + (Keys[0] & 0xFF)) * 134775813 + 1;
    Keys[2] = Crc(Keys[2], static_cast<uint8_t>(Keys[1] >> 24));
  }
  uint32_t Keys[3] = {0x12345678, 0x23456789, 0x34567890};
};

constexpr int EncryptionHeaderLength = 12;
constexpr uLong EncryptedFlag = 1;

}  // namespace

TZipWriter::TZipWriter(const std::string& fileName, const std::string& password) : ZipPassword(password) {
  ::unlink(fileName.c_str());
  ZipHandle = zipOpen(fileName.c_str(), APPEND_STATUS_CREATE);
  if (!ZipHandle) throw EStreamError("Cannot create file \"" + fileName + "\"");
}

TZipWriter::~TZipWriter() {
  if (!ZipHandle) return;
  zipCloseFileInZip(ZipHandle);
  zipClose(ZipHandle, nullptr);
}

bool TZipWriter::AddFile(const std::string& fileName, const std::string& nameInZip) {
  struct stat info;
  if (::stat(fileName.c_str(), &info) != 0) return false;
  std::string content;
  if (!ReadWholeFile(fileName, content)) return false;
  if (content.size() < static_cast<size_t>(info.st_size)) return false;
  zip_fileinfo entry{};
  entry.dosDate = DosDateTime(info.st_mtime);
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.data()), uInt(content.size()));
  if (ZipPassword.empty()) {
    if (zipOpenNewFileInZip3(ZipHandle, nameInZip.c_str(), &entry, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                             CompressionLevel, 0, -MAX_WBITS, MemoryLevel, Z_DEFAULT_STRATEGY, nullptr, 0) != ZIP_OK)
      return false;
    return zipWriteInFileInZip(ZipHandle, content.data(), unsigned(content.size())) == ZIP_OK;
  }
  // Encrypted: deflate here, then a header of ten random bytes and the
  // CRC's two high bytes, and the data, all through the cipher.
  std::string packed;
  if (!Deflate(content, packed)) return false;
  std::string data(EncryptionHeaderLength, '\0');
  std::random_device random;
  for (int i = 0; i < EncryptionHeaderLength - 2; ++i) data[size_t(i)] = static_cast<char>(random() & 0xFF);
  data[EncryptionHeaderLength - 2] = static_cast<char>((crc >> 16) & 0xFF);
  data[EncryptionHeaderLength - 1] = static_cast<char>((crc >> 24) & 0xFF);
  data += packed;
  TZipCipher cipher(ZipPassword);
  for (char& c : data) c = static_cast<char>(cipher.Encode(static_cast<uint8_t>(c)));
  if (zipOpenNewFileInZip4(ZipHandle, nameInZip.c_str(), &entry, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                           CompressionLevel, 1, -MAX_WBITS, MemoryLevel, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                           EncryptedFlag) != ZIP_OK)
    return false;
  if (zipWriteInFileInZip(ZipHandle, data.data(), unsigned(data.size())) != ZIP_OK) return false;
  return zipCloseFileInZipRaw(ZipHandle, uLong(content.size()), crc) == ZIP_OK;
}

std::string InflateBuffer(const void* input, size_t inputSize) {
  const size_t step = (inputSize + InflateStep - 1) / InflateStep * InflateStep + (inputSize == 0 ? InflateStep : 0);
  std::string output(step, '\0');
  z_stream stream{};
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(input));
  stream.avail_in = uInt(inputSize);
  int result = inflateInit(&stream);
  if (result < 0) throw EZLibError(zError(result));
  size_t total = 0;
  do {
    if (total == output.size()) output.resize(output.size() + step);
    stream.next_out = reinterpret_cast<Bytef*>(output.data() + total);
    stream.avail_out = uInt(output.size() - total);
    result = inflate(&stream, Z_NO_FLUSH);
    total = output.size() - stream.avail_out;
  } while (result == Z_OK);
  result = inflateEnd(&stream);
  if (result < 0) throw EZLibError(zError(result));
  output.resize(total);
  return output;
}

}  // namespace crashreport
