#pragma once
// The map of the help folder, "contexts.txt": one topic a line,
// "<context><TAB><page><TAB><title>", the page a file name within the
// folder; blank lines and lines beginning with "#" are skipped. The first
// topic is the contents page, shown for context 0 and for any number the
// map does not hold.
#include <string>
#include <vector>

struct THelpTopic {
  int Context = 0;
  std::string Page;
  std::string Title;
};

class THelpMap {
public:
  std::vector<THelpTopic> Topics;
  // Reads the map file; false (and no topics) when it cannot be read or
  // holds no topic. Lines that are not "<number><TAB><page>..." are skipped.
  bool Read(const std::string& fileName);
  // The page of context, the contents page when the map has none; "" for
  // an empty map.
  std::string PageFor(int context) const;
  // The title the map gives page, "" when it has none.
  std::string TitleOf(const std::string& page) const;
};
