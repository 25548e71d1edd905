#pragma once
// Temporary files: the metafiles of graphs added to the Results page or
// copied to the clipboard.
#include <string>

// fileName := a new file name in the system's temporary folder, starting
// with "~", whose extension (dot included) is replaced by ext as given
// (callers that want a dot pass it: ".emf"). The system creates the "~"
// file it names while drawing the name, and that file stays; names are drawn
// again while a file of the final name exists (with ext ".tmp" the fresh
// file itself is the result). Throws EStreamError when no
// temporary file can be created.
void MakeTempFileName(const std::string& ext, std::string& fileName);
