#pragma once
// Puts the bytes of a memory stream on the clipboard.
#include "Clipboard.h"

class TMemoryStream;

// Empties the clipboard and puts the whole stream on it, read from position
// 0, as the one format given. The clipboard layer keeps the length with the
// bytes, so no terminating zero is added. The stream is left at its end.
// Clipboard failures throw EClipboardError.
void StreamToClipboard(TMemoryStream& stream, TClipboardFormat format);
