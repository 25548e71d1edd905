/*
 * Turns a screen capture into the bytes of a palette PNG and stores them. The pixels go through
 * twice: first all of them feed an octree, which yields the palette, then each is matched to its
 * nearest entry in that finished palette. The tree is not used for the matching, since later
 * merges may have changed the leaf a pixel went into. The indexed image is then compressed row by
 * row and packed into chunks in memory. The file is opened only when all its bytes exist.
 */
#include "ui/ScreenshotPng.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <algorithm>
#include <limits>

namespace crashreport {

TCapturedPixels TCapturedPixels::Black(int width, int height) {
  TCapturedPixels p;
  p.Width = width < 1 ? 1 : width;
  p.Height = height < 1 ? 1 : height;
  // A width of 5 gives rows of 8 pixels.
  p.Stride = PaddedRowWidth(p.Width);
  p.Rgb.assign(static_cast<size_t>(p.Stride) * p.Height, 0);
  return p;
}

// ---- octree ----

TColourOctree::TColourOctree() {
  // The lists must be empty before the root is made, because NewNode links it into the list of
  // depth 0.
  for (int& r : Reducible) r = -1;
  Nodes.reserve(2600);
  Root = NewNode(0);
}

// Takes a freed slot before growing Nodes. A node at depth 8 has used up all eight bits of each
// colour and is a leaf; any other goes to the front of its depth's list, so the newest node is
// merged first.
int TColourOctree::NewNode(int depth) {
  int index;
  if (!FreeNodes.empty()) {
    index = FreeNodes.back();
    FreeNodes.pop_back();
    Nodes[index] = TNode{};
  } else {
    index = static_cast<int>(Nodes.size());
    Nodes.emplace_back();
  }
  if (depth == 8) {
    Nodes[index].Leaf = true;
    ++Leaves;
  } else {
    Nodes[index].NextReducible = Reducible[depth];
    Reducible[depth] = index;
  }
  return index;
}

// Only hands the slots back; Leaves and the Reducible lists are left to the caller.
void TColourOctree::FreeSubtree(int node) {
  for (int child : Nodes[node].Children)
    if (child >= 0) FreeSubtree(child);
  FreeNodes.push_back(node);
}

// Turns the newest inner node of the deepest level into a leaf holding its children's sums. With
// no inner node further down, those children are all leaves, so no freed node is still in a
// Reducible list.
void TColourOctree::ReduceOnce() {
  int depth = 7;
  while (depth > 0 && Reducible[depth] < 0) --depth;
  const int node = Reducible[depth];
  if (node < 0) return;
  Reducible[depth] = Nodes[node].NextReducible;
  int children = 0;
  for (int& child : Nodes[node].Children) {
    if (child < 0) continue;
    TNode& c = Nodes[child];
    Nodes[node].Count += c.Count;
    Nodes[node].Red += c.Red;
    Nodes[node].Green += c.Green;
    Nodes[node].Blue += c.Blue;
    FreeSubtree(child);
    child = -1;
    ++children;
  }
  Nodes[node].Leaf = true;
  // Three children merged into one leaf lower the count by 2, a single child by 0. That is why
  // Insert repeats the call until the limit holds.
  Leaves -= children - 1;
}

void TColourOctree::Insert(uint8_t red, uint8_t green, uint8_t blue) {
  int node = Root;
  for (int depth = 0;; ++depth) {
    TNode& n = Nodes[node];
    if (n.Leaf) {
      ++n.Count;
      n.Red += red;
      n.Green += green;
      n.Blue += blue;
      break;
    }
    const int bit = 7 - depth;
    // One bit of each channel picks the child, the highest first. For (200, 100, 50) the top bits
    // 1, 0, 0 give child 4 and the next ones 1, 1, 0 give child 6.
    const int index = ((red >> bit) & 1) * 4 + ((green >> bit) & 1) * 2 + ((blue >> bit) & 1);
    int child = n.Children[index];
    if (child < 0) {
      child = NewNode(depth + 1);  // may move Nodes: no reference kept
      Nodes[node].Children[index] = child;
    }
    node = child;
  }
  while (Leaves > 256) ReduceOnce();
}

std::array<TPaletteEntry, 256> TColourOctree::Palette() const {
  std::array<TPaletteEntry, 256> palette{};
  size_t next = 0;
  std::vector<int> stack{Root};
  while (!stack.empty()) {
    const int node = stack.back();
    stack.pop_back();
    const TNode& n = Nodes[node];
    if (n.Leaf) {
      if (next < palette.size() && n.Count > 0)
        palette[next++] = {static_cast<uint8_t>(n.Red / n.Count), static_cast<uint8_t>(n.Green / n.Count),
                           static_cast<uint8_t>(n.Blue / n.Count)};
      continue;
    }
    // Pushed in reverse, so that child 0 is popped first.
    for (int c = 7; c >= 0; --c)
      if (n.Children[c] >= 0) stack.push_back(n.Children[c]);
  }
  return palette;
}

// ---- mapping ----

TIndexedImage ReduceTo256Colours(const TCapturedPixels& pixels) {
  TIndexedImage image;
  image.Width = pixels.Width;
  image.Height = pixels.Height;
  image.RowBytes = PaddedRowWidth(pixels.Width);
  const size_t total = static_cast<size_t>(pixels.Stride) * pixels.Height;
  {
    TColourOctree tree;
    // The order matters: merges happen along the way, so the same pixels in another order can give
    // another palette.
    for (size_t i = 0; i < total && i < pixels.Rgb.size(); ++i) {
      const uint32_t c = pixels.Rgb[i];
      tree.Insert(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c));
    }
    image.Palette = tree.Palette();
  }
  // The palette sorted by red: the search walks outwards from the query's
  // red and stops once the red distance alone exceeds the best match.
  std::array<int, 256> byRed;
  for (int i = 0; i < 256; ++i) byRed[i] = i;
  std::stable_sort(byRed.begin(), byRed.end(),
                   [&](int a, int b) { return image.Palette[a].Red < image.Palette[b].Red; });
  auto search = [&](uint32_t c) -> uint8_t {
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    int start = 0;
    while (start < 256 && image.Palette[byRed[start]].Red < r) ++start;
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    auto consider = [&](int index) {
      const TPaletteEntry& p = image.Palette[index];
      const long d = long(r - p.Red) * (r - p.Red) + long(g - p.Green) * (g - p.Green) + long(b - p.Blue) * (b - p.Blue);
      // The index test makes ties independent of the order in which the search meets the entries.
      if (d < bestDistance || (d == bestDistance && index < best)) {
        bestDistance = d;
        best = index;
      }
    };
    for (int up = start, down = start - 1; up < 256 || down >= 0;) {
      bool going = false;
      if (up < 256) {
        const long dr = image.Palette[byRed[up]].Red - r;
        // Equality still counts, as an entry just as near may have a lower index. With a best
        // distance of 25, a red difference of 5 is examined and one of 6 ends this direction,
        // since later entries lie no nearer in red.
        if (dr * dr <= bestDistance) {
          consider(byRed[up++]);
          going = true;
        } else up = 256;
      }
      if (down >= 0) {
        const long dr = r - image.Palette[byRed[down]].Red;
        if (dr * dr <= bestDistance) {
          consider(byRed[down--]);
          going = true;
        } else down = -1;
      }
      if (!going) break;
    }
    return static_cast<uint8_t>(best);
  };
  // Screens hold few distinct colours: a direct-mapped cache of matches.
  constexpr size_t CacheSize = 1 << 16;
  // Colours are masked to 24 bits before the lookup, so this key marks an empty slot.
  std::vector<uint32_t> cacheKey(CacheSize, 0xFFFFFFFFu);
  std::vector<uint8_t> cacheValue(CacheSize);
  auto match = [&](uint32_t c) -> uint8_t {
    // The upper 16 bits of the product choose the slot. Two colours sharing one only displace each
    // other, which costs a new search and no wrong match.
    const size_t slot = (c * 2654435761u) >> 16 & (CacheSize - 1);
    if (cacheKey[slot] != c) {
      cacheKey[slot] = c;
      cacheValue[slot] = search(c);
    }
    return cacheValue[slot];
  };
  image.Pixels.assign(static_cast<size_t>(image.RowBytes) * image.Height, 0);
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.RowBytes && x < pixels.Stride; ++x) {
      const size_t source = static_cast<size_t>(y) * pixels.Stride + x;
      if (source < pixels.Rgb.size()) image.Pixels[static_cast<size_t>(y) * image.RowBytes + x] = match(pixels.Rgb[source] & 0xFFFFFF);
    }
  return image;
}

// ---- PNG ----

uint32_t PngCrc(const uint8_t* data, size_t size, uint32_t crc) {
  // The result is the running value without the final inversion: it can be passed in again to go
  // on with more bytes, and PutChunk inverts it at the end.
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

namespace {

void PutBigEndian(std::string& out, uint32_t value) {
  out += static_cast<char>(value >> 24);
  out += static_cast<char>(value >> 16);
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value);
}

void PutChunk(std::string& out, const char type[4], const uint8_t* data, size_t size) {
  PutBigEndian(out, static_cast<uint32_t>(size));
  // An offset, not a pointer, because the appends may move the string's buffer. The length field
  // counts the data alone, while the checksum covers the type as well.
  const size_t typeAt = out.size();
  out.append(type, 4);
  out.append(reinterpret_cast<const char*>(data), size);
  const uint32_t crc = PngCrc(reinterpret_cast<const uint8_t*>(out.data()) + typeAt, size + 4) ^ 0xFFFFFFFFu;
  PutBigEndian(out, crc);
}

}  // namespace

std::string WritePalettePng(const TIndexedImage& image) {
  // The signature has no zero byte, so the literal arrives whole.
  std::string out = "\x89PNG\r\n\x1a\n";
  uint8_t header[13] = {};
  const uint32_t w = static_cast<uint32_t>(image.Width), h = static_cast<uint32_t>(image.Height);
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<uint8_t>(w >> (24 - 8 * i));
    header[4 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
  }
  header[8] = 8;  // bit depth
  header[9] = 3;  // palette
  PutChunk(out, "IHDR", header, sizeof header);
  uint8_t plte[768];
  for (int i = 0; i < 256; ++i) {
    plte[3 * i] = image.Palette[i].Red;
    plte[3 * i + 1] = image.Palette[i].Green;
    plte[3 * i + 2] = image.Palette[i].Blue;
  }
  PutChunk(out, "PLTE", plte, sizeof plte);

  // The zeroed structure makes zlib use its default allocators.
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<uint8_t> buffer(IdatBufferSize);
  z.next_out = buffer.data();
  z.avail_out = static_cast<uInt>(buffer.size());
  // Writes a chunk only when the buffer is full, then offers it afresh; without that deflate would
  // have no room to go on.
  auto drain = [&] {
    if (z.avail_out == 0) {
      PutChunk(out, "IDAT", buffer.data(), buffer.size());
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
    }
  };
  // One filter byte and the visible pixels; the padding columns stay out of the file.
  std::vector<uint8_t> row(static_cast<size_t>(image.Width) + 1);
  for (int y = 0; y < image.Height; ++y) {
    row[0] = 0;  // filter: none
    const size_t from = static_cast<size_t>(y) * image.RowBytes;
    for (int x = 0; x < image.Width; ++x) row[1 + x] = from + x < image.Pixels.size() ? image.Pixels[from + x] : 0;
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    // deflate can stop with input left when the output is full, so the row is offered until it is
    // used up.
    while (z.avail_in > 0) {
      deflate(&z, Z_NO_FLUSH);
      drain();
    }
  }
  for (;;) {
    const int status = deflate(&z, Z_FINISH);
    if (z.avail_out == 0) {
      drain();
      // A full buffer may hide pending output, so finishing goes on until zlib reports the
      // stream's end.
      if (status != Z_STREAM_END) continue;
    }
    if (status == Z_STREAM_END || status != Z_OK) break;
  }
  const size_t filled = buffer.size() - z.avail_out;
  // Nothing is left when the stream ended exactly with a full buffer, and no empty chunk is
  // written.
  if (filled > 0) PutChunk(out, "IDAT", buffer.data(), filled);
  deflateEnd(&z);
  PutChunk(out, "IEND", header, 0);
  return out;
}

bool SaveScreenshotFile(const TCapturedPixels& pixels, const std::string& fileName) {
  if (fileName.empty()) return false;
  try {
    const std::string bytes = WritePalettePng(ReduceTo256Colours(pixels));
    std::FILE* f = std::fopen(fileName.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here first.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
      ::unlink(fileName.c_str());
      return false;
    }
    return true;
  } catch (...) {
    return false;  // out of memory: no file
  }
}

}  // namespace crashreport
