#pragma once
// Streams that compress into, or decompress from, another stream through
// zlib. Both keep the underlying stream's position as they left it after
// their last transfer, so callers may move it in between.
//
// The compression stream is finished (and its last bytes written) when it
// is destroyed. Misuse (reading a compression stream, writing a
// decompression stream, seeking backwards) throws the stream's error with
// "Invalid ZStream operation!"; zlib failures throw it with zlib's text.
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "Exceptions.h"
#include "Streams.h"

class EZCompressionError : public EQuillError {
public:
  using EQuillError::EQuillError;
};
class EZDecompressionError : public EQuillError {
public:
  using EQuillError::EQuillError;
};

class TCustomZStream : public TStream {
public:
  TCustomZStream(const TCustomZStream&) = delete;
  TCustomZStream& operator=(const TCustomZStream&) = delete;
  // Called after every buffer moved to or from the underlying stream.
  std::function<void()> OnProgress;
  int64_t Size() override;
  void SetSize(int64_t size) override;

protected:
  explicit TCustomZStream(TStream& sourceOrDest);
  virtual void Fail(const char* message) const = 0;
  void Check(int code) const;
  void Progress() {
    if (OnProgress) OnProgress();
  }

  TStream& SourceOrDest;
  int64_t StreamPos;
  z_stream Z{};
  std::vector<uint8_t> Buffer;
};

enum class TCompressionLevel { clNone, clFastest, clDefault, clMax };

class TZCompressionStream : public TCustomZStream {
public:
  TZCompressionStream(TStream& dest, TCompressionLevel level);
  ~TZCompressionStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Only Seek(0, soCurrent): the bytes taken in so far.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

private:
  void Fail(const char* message) const override;
  void Flush(size_t bytes);
};

class TZDecompressionStream : public TCustomZStream {
public:
  explicit TZDecompressionStream(TStream& source);
  ~TZDecompressionStream() override;
  // Reads up to count bytes; fewer when the compressed data (or the
  // source) end first.
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Forward only: 0 from the start rewinds, anything ahead is read and
  // discarded. Answers the bytes produced so far.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // The compressed data have ended (reads give nothing more).
  bool AtEnd() const { return Ended; }

private:
  void Fail(const char* message) const override;
  bool Ended = false;
};
