#include "app/portal_address.h"

#include "app/environment.h"

#include <gtest/gtest.h>

namespace formiqa {
namespace {

TEST(ResolveURL, FollowsTheFolderOfTheCurrentPage) {
  struct Case {
    const char* base;
    const char* ref;
    const char* want;
  } cases[] = {
      {"https://exp.bb.org.bd/ords/f?p=112:1:777", "f?p=112:419:777:::419::", "https://exp.bb.org.bd/ords/f?p=112:419:777:::419::"},
      // the last "/" lies in the query: the one before the "?" counts
      {"https://h/ords/f?p=112:1:9/x", "f?p=112:3:9", "https://h/ords/f?p=112:3:9"},
      {"https://h/ords/f?p=1", "https://other/x", "https://other/x"},
      {"/", "f?p=1", "f?p=1"},
      {"nofolder", "f?p=1", "f?p=1"},
      {"a?q/", "f?p=1", "f?p=1"},  // no "/" before the query
  };
  for (const Case& c : cases) EXPECT_EQ(resolveURL(c.base, c.ref), c.want) << c.base << " + " << c.ref;
}

TEST(PortalHost, IsTheStartAddressHostAsWritten) {
  EXPECT_EQ(portalHostOf("https://exp.bb.org.bd/ords/f?p=112"), "exp.bb.org.bd");
  EXPECT_EQ(portalHostOf("https://portal.example:8443/ords/f?p=112"), "portal.example:8443");
  EXPECT_EQ(portalHostOf("http://user:pw@127.0.0.1:5000/ords"), "127.0.0.1:5000");
  // a bare host name is a relative reference: no host
  EXPECT_EQ(portalHostOf("exp.example.org"), "");
  // text that is no address falls back to the real portal
  EXPECT_EQ(portalHostOf("https://bad host/"), "exp.bb.org.bd");
  EXPECT_EQ(portalHostOf("https://h:port/"), "exp.bb.org.bd");
}

TEST(PortalHost, ComesFromTheEnvironmentAtEachUse) {
  unsetEnvironmentVariable("FORMIQA_PORTAL");
  EXPECT_EQ(currentPortalHost(), "exp.bb.org.bd");
  setEnvironmentVariable("FORMIQA_PORTAL", "");
  EXPECT_EQ(portalStartURL(), "https://exp.bb.org.bd/ords/f?p=112");
  setEnvironmentVariable("FORMIQA_PORTAL", "http://127.0.0.1:4567/ords/f?p=112");
  EXPECT_EQ(currentPortalHost(), "127.0.0.1:4567");
  unsetEnvironmentVariable("FORMIQA_PORTAL");
}

TEST(PortalTest, AcceptsThePortalHostAndTheRealPortalsDomain) {
  struct Case {
    const char* url;
    const char* portalHost;
    bool portal;
  } cases[] = {
      {"http://127.0.0.1:4567/ords/f?p=112:1:5", "127.0.0.1:4567", true},
      {"http://127.0.0.1:4568/ords/f?p=112:1:5", "127.0.0.1:4567", false},
      {"https://EXP.BB.org.bd/ords/", "127.0.0.1:4567", true},
      {"https://sub.Exp.bb.org.bd/x", "127.0.0.1:4567", true},
      {"https://notexp.bb.org.bd/x", "127.0.0.1:4567", false},
      {"https://exp.bb.org.bd.evil.example/x", "127.0.0.1:4567", false},
      {"https://formiqa.invalid/", "127.0.0.1:4567", false},
      {"about:blank", "127.0.0.1:4567", false},
      {"about:blank", "", true},  // an empty portal host matches pages without a host
  };
  for (const Case& c : cases) EXPECT_EQ(isPortalURL(c.url, c.portalHost), c.portal) << c.url;
}

}  // namespace
}  // namespace formiqa
