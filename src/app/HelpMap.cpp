/*
 * Loads the topic map into a list in file order and answers look-ups by scanning it, so the first
 * of several equal entries wins and the first topic doubles as the fallback page.
 */
#include "HelpMap.h"

#include <fstream>
#include <sstream>

bool THelpMap::Read(const std::string& fileName) {
  // Cleared first, so a failed read leaves no topics of an earlier file.
  Topics.clear();
  std::ifstream in(fileName);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    THelpTopic topic;
    std::string number;
    if (!std::getline(fields, number, '\t') || !std::getline(fields, topic.Page, '\t')) continue;
    std::getline(fields, topic.Title);
    try {
      size_t used = 0;
      topic.Context = std::stoi(number, &used);
      // stoi stops at the first non-digit, so "12a" is caught by its unused rest.
      if (used != number.size()) continue;
    } catch (const std::exception&) {
      continue;
    }
    // A page names a file of the folder, never one outside it.
    if (topic.Page.empty() || topic.Page.find('/') != std::string::npos || topic.Page.find("..") != std::string::npos)
      continue;
    Topics.push_back(topic);
  }
  return !Topics.empty();
}

std::string THelpMap::PageFor(int context) const {
  if (Topics.empty()) return "";
  // Context 0 skips the search, even if a line carries that number.
  for (const THelpTopic& t : Topics)
    if (t.Context == context && context != 0) return t.Page;
  return Topics.front().Page;
}

std::string THelpMap::TitleOf(const std::string& page) const {
  for (const THelpTopic& t : Topics)
    if (t.Page == page) return t.Title;
  return "";
}
