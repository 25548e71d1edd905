/*
 * Cuts URLs into parts by searching for "//", "/", ":" and "@", and builds absolute URLs from a
 * base and a relative reference. JoinURL takes the base's scheme from SchemeOf, which runs
 * SplitURL on the text before the "?". Its base counts as a directory, so one that names a
 * document should pass through BaseOfURL first. Positions mix two conventions: LastPos and the
 * root in JoinURL are 1-based with 0 for none, std::string indices 0-based.
 */
#include "UrlHelpers.h"

#include "CssText.h"
#include "TextUtils.h"

namespace {

std::string CutQuery(const std::string& s) { return s.substr(0, s.find('?')); }

}  // namespace

int LastPos(const std::string& sub, const std::string& s) {
  if (sub.empty() || sub.size() > s.size()) return 0;
  const size_t p = s.rfind(sub);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

std::string BaseOfURL(const std::string& url) {
  const std::string s = CutQuery(Trim(url));
  const size_t k = s.find("//");
  // The "/" must stand at 1-based position K + 2 or later, K being the
  // 1-based position of the "//" (0 when none).
  const size_t from = k == std::string::npos ? 1 : k + 2;
  const size_t slash = s.rfind('/');
  if (slash != std::string::npos && slash >= from) return s.substr(0, slash + 1);
  return s + "/";
}

bool IsAbsoluteURL(const std::string& s) {
  const std::string t = CutQuery(s);
  const size_t scheme = t.find("://");
  if (scheme != std::string::npos && t.find('/') > scheme) return true;
  return css::Contains(css::LowerCase(t), "mailto:");
}

void SplitURL(const std::string& url, std::string& proto, std::string& user, std::string& password,
              std::string& host, std::string& port, std::string& path) {
  proto.clear(), user.clear(), password.clear(), host.clear(), port.clear(), path.clear();
  if (url.empty()) return;
  size_t start = 0;
  const std::string lower = css::LowerCase(url);
  const size_t scheme = url.find("://");
  if (scheme != std::string::npos) {
    proto = url.substr(0, scheme);
    start = scheme + 3;
  } else if (url[0] == '/') {
    proto = "http";
    if (url.size() > 1 && url[1] != '/') {
      path = url;
      return;
    }
    start = 1;
  } else if (css::StartsWith(lower, "http:")) {
    proto = "http";
    if (url.size() > 6 && url[6] != '/') {
      path = url.substr(5);
      return;
    }
    start = 5;
  } else if (css::StartsWith(lower, "mailto:")) {
    proto = "mailto";
    start = url.find(':') + 1;
  }
  const std::string rest = url.substr(start);
  const size_t slash = rest.find('/');
  std::string a = rest;
  if (slash != std::string::npos) {
    path = rest.substr(slash);
    a = rest.substr(0, slash);
  }
  // A 1-based position is also the 0-based index just after the match. For "u:p@h:80", c is 6 and
  // t is 4: the port starts at 6, and the host is the c - t - 1 = 1 character from 4.
  const int c = LastPos(":", a);
  const int t = LastPos("@", a);
  if (c == 0 && t == 0) {
    host = a;
    return;
  }
  if (c > t) {
    port = a.substr(c);
    host = a.substr(t, c - t - 1);
    // Without an "@" there is no user part; t - 1 would wrap round and make the whole text the
    // user.
    if (t == 0) return;
  } else {
    // The last ":" stands before the "@" or is absent, so it separates user and password and there
    // is no port.
    host = a.substr(t);
  }
  const std::string u = a.substr(0, t - 1);
  const size_t colon = u.find(':');
  if (colon != std::string::npos) {
    user = u.substr(0, colon);
    password = u.substr(colon + 1);
  } else {
    user = u;
  }
}

std::string SchemeOf(const std::string& url) {
  std::string proto, user, password, host, port, path;
  SplitURL(CutQuery(url), proto, user, password, host, port, path);
  return css::LowerCase(proto);
}

std::string JoinURL(const std::string& baseIn, const std::string& relIn) {
  std::string base = Trim(baseIn);
  const std::string proto = SchemeOf(base);
  // Root: the 1-based position of the "/" that begins the path.
  size_t root = 0;
  if (css::StartsWith(base, "file:///")) {
    const size_t p = base.find('/', 8);
    root = p == std::string::npos ? 0 : p + 1;
  } else if (const size_t p = base.find("://"); p != std::string::npos) {
    const size_t slash = base.find('/', p + 3);
    root = slash == std::string::npos ? p + 2 : slash + 1;
  } else {
    const size_t slash = base.find('/');
    root = slash == std::string::npos ? 0 : slash + 1;
  }
  if (root != 0) {
    // The closing "/" keeps the relative part from running into the last segment.
    if (base.empty() || base.back() != '/') base += '/';
  } else {
    base += '/';
    root = base.size();
  }
  const std::string rel = Trim(relIn);
  std::string result;
  if (rel.empty() || rel[0] != '/') result = base + rel;
  else if (css::StartsWith(rel, "//")) result = proto == "file" ? "file:///" + rel : proto + ":" + rel;
  else result = base.substr(0, root) + rel.substr(1);
  // "/../": climb one segment, never above the root.
  for (size_t q = result.find("/../"); q != std::string::npos; q = result.find("/../")) {
    const size_t q1 = q + 1;  // 1-based
    if (q1 > root) {
      size_t segStart = q;  // 0-based index of the segment's first character
      while (segStart > 0 && result[segStart - 1] != '/') --segStart;
      if (segStart == 0) break;
      result.erase(segStart, q + 4 - segStart);
    } else {
      // At the root only "../" goes and the "/" stays; each pass shortens the text, so the loop
      // ends.
      result.erase(q + 1, 3);
    }
  }
  for (size_t q = result.find("/./"); q != std::string::npos; q = result.find("/./")) result.erase(q + 1, 2);
  return result;
}
