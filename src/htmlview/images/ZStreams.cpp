/*
 * Wraps zlib's deflate and inflate as streams over another stream, with one 64 KB buffer between
 * them. Compression fills the buffer with output and writes it whenever it is full; the destructor
 * writes the rest. Decompression refills the buffer from the source when inflate has used it up.
 * StreamPos remembers where the last transfer ended, and each transfer first moves the underlying
 * stream back there. Errors go through the virtual Fail, so each direction throws its own type.
 */
#include "ZStreams.h"

#include <algorithm>

namespace {
constexpr size_t ZBufferSize = 65536;
constexpr int64_t DiscardPiece = 4096;
constexpr const char* InvalidOperation = "Invalid ZStream operation!";

// zlib's own allocation goes through the program's heap.
voidpf ZAlloc(voidpf, uInt items, uInt size) { return ::operator new(static_cast<size_t>(items) * size, std::nothrow); }
void ZFree(voidpf, voidpf address) { ::operator delete(address); }
}  // namespace

TCustomZStream::TCustomZStream(TStream& sourceOrDest)
    : SourceOrDest(sourceOrDest), StreamPos(sourceOrDest.Position()), Buffer(ZBufferSize) {
  Z.zalloc = ZAlloc;
  Z.zfree = ZFree;
  Z.opaque = nullptr;
}

int64_t TCustomZStream::Size() {
  Fail(InvalidOperation);
  return 0;
}

void TCustomZStream::SetSize(int64_t) { Fail(InvalidOperation); }

// Only negative codes are errors. Z_STREAM_END and Z_NEED_DICT are positive and pass, so callers
// that care must test for them.
void TCustomZStream::Check(int code) const {
  if (code < 0) Fail(zError(code));
}

// --- Compression -----------------------------------------------------------------------

TZCompressionStream::TZCompressionStream(TStream& dest, TCompressionLevel level) : TCustomZStream(dest) {
  static constexpr int Levels[] = {Z_NO_COMPRESSION, Z_BEST_SPEED, Z_DEFAULT_COMPRESSION, Z_BEST_COMPRESSION};
  Z.next_out = Buffer.data();
  Z.avail_out = static_cast<uInt>(Buffer.size());
  Check(deflateInit(&Z, Levels[static_cast<int>(level)]));
}

// Writes the first bytes of the buffer, then hands the whole buffer back to deflate. StreamPos is
// read again after the write, so the next piece follows this one even if the caller moves the
// stream in between.
void TZCompressionStream::Flush(size_t bytes) {
  if (SourceOrDest.Position() != StreamPos) SourceOrDest.SetPosition(StreamPos);
  SourceOrDest.WriteBuffer(Buffer.data(), static_cast<int64_t>(bytes));
  StreamPos = SourceOrDest.Position();
  Z.next_out = Buffer.data();
  Z.avail_out = static_cast<uInt>(Buffer.size());
  Progress();
}

TZCompressionStream::~TZCompressionStream() {
  // A destructor cannot report: a failing finish leaves the output short,
  // which its reader sees as damaged data.
  try {
    Z.next_in = nullptr;
    Z.avail_in = 0;
    int code;
    // A full buffer is emptied at once, so deflate gets output room on each call; without room it
    // would report Z_BUF_ERROR, which Check throws.
    while ((code = deflate(&Z, Z_FINISH)) != Z_STREAM_END) {
      Check(code);
      if (Z.avail_out == 0) Flush(Buffer.size());
    }
    // What is left is a partly filled buffer: with 65000 of 65536 bytes still free, 536 are
    // written.
    if (Z.avail_out < Buffer.size()) Flush(Buffer.size() - Z.avail_out);
  } catch (...) {
  }
  deflateEnd(&Z);
}

int64_t TZCompressionStream::Read(void*, int64_t) {
  Fail(InvalidOperation);
  return 0;
}

int64_t TZCompressionStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  int64_t left = count;
  while (left > 0) {
    // zlib counts in 32 bits: very large writes go in pieces.
    const auto piece = static_cast<uInt>(std::min<int64_t>(left, 1 << 30));
    Z.next_in = const_cast<Bytef*>(in);
    Z.avail_in = piece;
    // One piece of input may fill the buffer several times, or not at all: deflate may hold data
    // back until the destructor finishes the stream.
    while (Z.avail_in > 0) {
      Check(deflate(&Z, Z_NO_FLUSH));
      if (Z.avail_out == 0) Flush(Buffer.size());
    }
    in += piece;
    left -= piece;
  }
  return count;
}

int64_t TZCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset != 0 || origin != soCurrent) Fail(InvalidOperation);
  return static_cast<int64_t>(Z.total_in);
}

void TZCompressionStream::Fail(const char* message) const { throw EZCompressionError(message); }

// --- Decompression ---------------------------------------------------------------------

TZDecompressionStream::TZDecompressionStream(TStream& source) : TCustomZStream(source) {
  // No input yet: the first Read sees avail_in at 0 and fetches some.
  Z.next_in = Buffer.data();
  Z.avail_in = 0;
  Check(inflateInit(&Z));
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(&Z); }

int64_t TZDecompressionStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || Ended) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t produced = 0;
  while (produced < count && !Ended) {
    // Input left over from an earlier call is used first, so small reads do not touch the source
    // each time.
    if (Z.avail_in == 0) {
      if (SourceOrDest.Position() != StreamPos) SourceOrDest.SetPosition(StreamPos);
      const int64_t got = SourceOrDest.Read(Buffer.data(), static_cast<int64_t>(Buffer.size()));
      // A source that ends early gives a short count, not an error; AtEnd stays false then.
      if (got <= 0) break;
      Z.next_in = Buffer.data();
      Z.avail_in = static_cast<uInt>(got);
      StreamPos = SourceOrDest.Position();
      Progress();
    }
    const auto room = static_cast<uInt>(std::min<int64_t>(count - produced, 1 << 30));
    Z.next_out = out + produced;
    Z.avail_out = room;
    const int code = inflate(&Z, Z_NO_FLUSH);
    // inflate lowers avail_out by what it wrote: room 1000 with 300 left adds 700.
    produced += room - Z.avail_out;
    // The end of the compressed data ends the read, whatever input is left.
    if (code == Z_STREAM_END) Ended = true;
    // Input that inflate cannot use (a stream that needs a dictionary it
    // is never given) would loop for ever.
    else if (code == Z_NEED_DICT) Fail(zError(Z_DATA_ERROR));
    else if (code == Z_BUF_ERROR && Z.avail_in > 0) Fail(zError(Z_DATA_ERROR));
    else Check(code);
  }
  return produced;
}

int64_t TZDecompressionStream::Write(const void*, int64_t) {
  Fail(InvalidOperation);
  return 0;
}

int64_t TZDecompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  const auto done = static_cast<int64_t>(Z.total_out);
  if (offset == 0 && origin == soBeginning) {
    // Rewinding keeps the allocated inflate state but drops buffered input and the end mark, or
    // Read would go on with old data or give nothing.
    Check(inflateReset(&Z));
    Z.next_in = Buffer.data();
    Z.avail_in = 0;
    Ended = false;
    SourceOrDest.SetPosition(0);
    StreamPos = 0;
    return 0;
  }
  int64_t skip;
  if (origin == soCurrent && offset >= 0)
    skip = offset;
  else if (origin == soBeginning && offset >= done)
    skip = offset - done;  // a seek to where the stream stands moves nothing
  else {
    Fail(InvalidOperation);
    return 0;
  }
  // Skipping decompresses into a scratch buffer, at most 4096 bytes at a time: a skip of 10000
  // takes pieces of up to 4096, 4096 and 1808. Data that end first stop it short, and the answer
  // shows how far it came.
  uint8_t scratch[DiscardPiece];
  while (skip > 0) {
    const int64_t got = Read(scratch, std::min(skip, DiscardPiece));
    if (got <= 0) break;
    skip -= got;
  }
  return static_cast<int64_t>(Z.total_out);
}

void TZDecompressionStream::Fail(const char* message) const { throw EZDecompressionError(message); }
