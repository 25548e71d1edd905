#include "delivery/Zip.h"

#include <minizip/zip.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <ctime>
#include <fstream>
#include <iterator>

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
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (content.size() < static_cast<size_t>(info.st_size)) return false;
  zip_fileinfo entry{};
  entry.dosDate = DosDateTime(info.st_mtime);
  // Traditional encryption puts the CRC into its header before the data.
  const uLong crc = ZipPassword.empty()
                        ? 0
                        : crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.data()), uInt(content.size()));
  if (zipOpenNewFileInZip3(ZipHandle, nameInZip.c_str(), &entry, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                           CompressionLevel, 0, -MAX_WBITS, MemoryLevel, Z_DEFAULT_STRATEGY,
                           ZipPassword.empty() ? nullptr : ZipPassword.c_str(), crc) != ZIP_OK)
    return false;
  return zipWriteInFileInZip(ZipHandle, content.data(), unsigned(content.size())) == ZIP_OK;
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
