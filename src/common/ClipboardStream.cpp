/*
 * Rewinds the stream so ReadRest returns everything, then fills the clipboard.
 */
#include "ClipboardStream.h"

#include "Streams.h"

void StreamToClipboard(TMemoryStream& stream, TClipboardFormat format) {
  stream.SetPosition(0);
  Clipboard().SetContent({{format, stream.ReadRest()}});
}
