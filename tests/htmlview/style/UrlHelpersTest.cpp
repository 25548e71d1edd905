/*
 * Pins how URL text is cut, joined, classified and split, by comparing each helper's result with a
 * literal. The larger sets are tables whose failure message carries the input, and since EXPECT
 * checks don't end the loop, one bad row still leaves the later ones tested. The tests share no
 * state and can run in any order.
 */
#include "UrlHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlHelpers, BaseOfURLTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://host/dir/page.html?q=/x/y", "http://host/dir/"},
      {"http://host", "http://host/"},
      {" http://host/a/b/ ", "http://host/a/b/"},
      {"dir/sheet.css", "dir/"},
      {"sheet.css", "sheet.css/"},
      {"/sheet.css", "/sheet.css/"},
  };
  for (const auto& [url, base] : cases) EXPECT_EQ(BaseOfURL(url), base) << url;
}

TEST(UrlHelpers, JoinURLTable) {
  struct Case {
    const char* Base;
    const char* Rel;
    const char* Expected;
  };
  const Case cases[] = {
      {"http://host/a/b/", "c.png", "http://host/a/b/c.png"},
      {"http://host/a/b", "c.png", "http://host/a/b/c.png"},
      {"http://host/a/", "../x.png", "http://host/x.png"},
      {"http://host/a/", "../../../x.png", "http://host/x.png"},
      {"http://host/a/b/", "./c/./d.png", "http://host/a/b/c/d.png"},
      {"http://host/a/b/", "/root.png", "http://host/root.png"},
      {"https://host/a/", "//other/x.png", "https://other/x.png"},
      {"file:///home/u/", "//x.png", "file://///x.png"},
      {"http://host", "x.png", "http://host/x.png"},
      {"file:///home/u/r/", "../s.css", "file:///home/u/s.css"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinURL(c.Base, c.Rel), c.Expected) << c.Base << " + " << c.Rel;
}

TEST(UrlHelpers, AbsoluteAndScheme) {
  EXPECT_TRUE(IsAbsoluteURL("http://host/x"));
  EXPECT_TRUE(IsAbsoluteURL("ftp://host"));
  EXPECT_FALSE(IsAbsoluteURL("dir/http://host"));
  EXPECT_FALSE(IsAbsoluteURL("page.html?u=http://x"));
  EXPECT_TRUE(IsAbsoluteURL("some/path/MAILTO:me@x.org"));
  EXPECT_FALSE(IsAbsoluteURL("a/b.png"));
  EXPECT_EQ(SchemeOf("HTTP://host/x"), "http");
  EXPECT_EQ(SchemeOf("mailto:me@x.org"), "mailto");
  EXPECT_EQ(SchemeOf("/x/y"), "http");
  // Positions count from 1, so the slash at index 3 gives 4 and 0 is left to mean not found.
  EXPECT_EQ(LastPos("/", "a/b/c"), 4);
  EXPECT_EQ(LastPos("x", "abc"), 0);
}

TEST(UrlHelpers, SplitURLTable) {
  struct Case {
    const char* Url;
    const char *Proto, *User, *Password, *Host, *Port, *Path;
  };
  const Case cases[] = {
      {"http://me:pw@host:8080/a/b", "http", "me", "pw", "host", "8080", "/a/b"},
      {"ftp://me@host/x", "ftp", "me", "", "host", "", "/x"},
      {"http://host:81", "http", "", "", "host", "81", ""},
      {"//host/path", "http", "", "", "", "", "/host/path"},
      {"/local/path", "http", "", "", "", "", "/local/path"},
      {"http:page.html", "http", "", "", "", "", "page.html"},
      {"mailto:me@x.org", "mailto", "me", "", "x.org", "", ""},
      {"host/p", "", "", "", "host", "", "/p"},
      {"", "", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that no row sees text left by the one before.
    std::string proto, user, password, host, port, path;
    SplitURL(c.Url, proto, user, password, host, port, path);
    EXPECT_EQ(proto, c.Proto) << c.Url;
    EXPECT_EQ(user, c.User) << c.Url;
    EXPECT_EQ(password, c.Password) << c.Url;
    EXPECT_EQ(host, c.Host) << c.Url;
    EXPECT_EQ(port, c.Port) << c.Url;
    EXPECT_EQ(path, c.Path) << c.Url;
  }
}

}  // namespace
