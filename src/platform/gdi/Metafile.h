#pragma once
// An enhanced metafile (EMF): the one picture format of the program for
// graph pages, the zoom window, the clipboard, pictures in the results and
// recorded print pages. The bytes are a complete EMF file; a
// TMetafileCanvas records into a TMetafile, PlayMetafile replays one onto
// any canvas.
//
// Width and Height are the natural size in screen pixels (96 per inch),
// kept in the header's frame as hundredths of a millimetre so they survive
// a round trip through any reader. Set them before recording to fix the
// frame; leave them 0 and the frame follows what was drawn.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Canvas.h"
#include "Exceptions.h"

class EMetafileError : public EQuillError {
public:
  using EQuillError::EQuillError;
};

// What the header says about the picture.
struct TMetafileHeader {
  TRect Bounds;         // inclusive, reference-device pixels
  TRect Frame;          // inclusive, hundredths of a millimetre
  TSize DevicePixels;   // the reference device
  TSize DeviceMicrometers;
  uint32_t FileBytes = 0;
  uint32_t Records = 0;
  uint16_t Handles = 0;
  std::string Creator;  // the two parts of the description, UTF-8
  std::string Description;
  double PixelsPerInchX() const;
  double PixelsPerInchY() const;
};

// Reads and checks the header record of data (size bytes); nullopt when it
// is not an enhanced metafile. Never reads outside data.
std::optional<TMetafileHeader> ReadMetafileHeader(const uint8_t* data, size_t size);

class TMetafile {
public:
  int Width = 0;   // natural size in screen pixels; see above
  int Height = 0;

  const std::vector<uint8_t>& Bytes() const { return Data; }
  bool Empty() const { return Data.empty(); }
  // The header of the bytes held; nullopt when empty.
  std::optional<TMetafileHeader> Header() const;

  // Takes the bytes of an EMF file and sets Width and Height from its frame.
  // Throws EMetafileError, keeping the previous content, when the bytes are
  // not an enhanced metafile.
  void LoadFromBytes(std::vector<uint8_t> bytes);
  void LoadFromFile(const std::string& fileName);  // also EStreamError
  // Writes the EMF bytes, whatever the file's extension. Throws
  // EMetafileError when nothing was recorded, EStreamError when the file
  // cannot be written.
  void SaveToFile(const std::string& fileName) const;
  void Clear();

private:
  friend class TMetafileCanvas;
  std::vector<uint8_t> Data;
};

// The natural size in screen pixels of a frame in hundredths of a
// millimetre (limited to what an int holds).
int FrameToScreenPixels(int64_t hundredthsOfMm);
int ScreenPixelsToFrame(int pixels);
