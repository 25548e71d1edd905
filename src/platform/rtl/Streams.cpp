#include "Streams.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Exceptions.h"

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)));
  int64_t left = count;
  while (left > 0) {
    const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

std::string TStream::ReadRest() {
  const int64_t n = std::max<int64_t>(0, Size() - Position());
  std::string bytes(static_cast<size_t>(n), '\0');
  if (n > 0) ReadBuffer(bytes.data(), n);
  return bytes;
}

TMemoryStream::TMemoryStream(std::string bytes) : Bytes(std::move(bytes)) {}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, Size() - Pos));
  if (n > 0) std::memcpy(buffer, Bytes.data() + Pos, static_cast<size_t>(n));
  Pos += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (Pos + count > Size()) Bytes.resize(static_cast<size_t>(Pos + count));
  std::memcpy(Bytes.data() + Pos, buffer, static_cast<size_t>(count));
  Pos += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: Pos = offset; break;
    case soCurrent: Pos += offset; break;
    case soEnd: Pos = Size() + offset; break;
  }
  if (Pos < 0) Pos = 0;
  return Pos;
}

void TMemoryStream::SetSize(int64_t size) {
  Bytes.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  Pos = std::min(Pos, Size());
}

void TMemoryStream::Clear() {
  Bytes.clear();
  Pos = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  Bytes = ReadFileBytes(fileName);
  Pos = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) const { WriteFileBytes(fileName, Bytes); }

TFileStream::TFileStream(const std::string& fileName, TMode mode) : Name(fileName) {
  const char* how = "rb";
  switch (mode) {
    case fmOpenRead: how = "rb"; break;
    case fmOpenWrite:
    case fmOpenReadWrite: how = "r+b"; break;
    case fmCreate: how = "w+b"; break;
  }
  File = std::fopen(fileName.c_str(), how);
  if (!File) {
    if (mode == fmCreate) throw EStreamError("Cannot create file \"" + fileName + "\"");
    throw EStreamError("Cannot open file \"" + fileName + "\"");
  }
}

TFileStream::~TFileStream() {
  if (File) std::fclose(File);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), File));
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  return static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), File));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  if (std::fseek(File, static_cast<long>(offset), whence) != 0) throw EStreamError("Stream seek error");
  return static_cast<int64_t>(std::ftell(File));
}

int64_t TFileStream::Size() {
  const long here = std::ftell(File);
  std::fseek(File, 0, SEEK_END);
  const long size = std::ftell(File);
  std::fseek(File, here, SEEK_SET);
  return size;
}

void TFileStream::SetSize(int64_t size) {
  std::fflush(File);
  std::error_code ec;
  std::filesystem::resize_file(Name, static_cast<uintmax_t>(size), ec);
  if (ec) throw EStreamError("Cannot resize file \"" + Name + "\"");
}

std::string ReadFileBytes(const std::string& fileName) {
  TFileStream stream(fileName, TFileStream::fmOpenRead);
  return stream.ReadRest();
}

void WriteFileBytes(const std::string& fileName, const std::string& bytes) {
  TFileStream stream(fileName, TFileStream::fmCreate);
  stream.WriteString(bytes);
}
