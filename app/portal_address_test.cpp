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

TEST(PageAndSessionOnly, DropsWhatWouldRepeatARequestOrShowAnEarlierMessage) {
  struct Case {
    const char* url;
    const char* want;
  } cases[] = {
      {"https://h/ords/f?p=112:419:55", "https://h/ords/f?p=112:419:55"},
      {"https://h/ords/f?p=112:419:55&success_msg=EXP%20No%200002859-138585-2026%20created.",
       "https://h/ords/f?p=112:419:55"},
      {"https://h/ords/f?p=112:419:55:::419::", "https://h/ords/f?p=112:419:55:::419"},
      {"https://h/ords/f?p=112:3:55:SAVE:YES:3:P3_ADSCODE2,P3_EXP_SERIAL2:2859,000123:YES&cs=3AbC#top",
       "https://h/ords/f?p=112:3:55:::3"},
      {"https://h/ords/f?p=112:3:55::NO::P3_ADSCODE2,P3_EXP_SERIAL2,P3_EXP_YEAR2:2859,000123,2026&success_msg=x",
       "https://h/ords/f?p=112:3:55"},
      {"https://h/ords/r/exp/issue/exp-issue?session=55&clear=419&p419_tos_no=LC-1&success_msg=x",
       "https://h/ords/r/exp/issue/exp-issue?session=55&clear=419"},
      {"https://h/ords/r/exp/issue/home?request=SAVE", "https://h/ords/r/exp/issue/home"},
      {"https://h/ords/f", "https://h/ords/f"},
  };
  for (const Case& c : cases) EXPECT_EQ(pageAndSessionOnly(c.url), c.want) << c.url;
}

TEST(PortalOrigin, IsTheStartAddressOriginAsABrowserWritesIt) {
  struct Case {
    const char* startURL;
    const char* origin;
  } cases[] = {
      {"https://exp.bb.org.bd/ords/f?p=112", "https://exp.bb.org.bd"},
      {"https://Portal.Example:8443/ords/f?p=112", "https://portal.example:8443"},
      {"https://portal.example:443/ords", "https://portal.example"},  // the default port is left out
      {"HTTP://user:pw@127.0.0.1:5000/ords", "http://127.0.0.1:5000"},
      {"http://127.0.0.1:80/ords", "http://127.0.0.1"},
      {"exp.example.org", ""},  // a bare host name is a relative reference: no origin
      {"file:///tmp/portal.html", ""},
      // text that is no address falls back to the real portal
      {"https://bad host/", "https://exp.bb.org.bd"},
      {"https://h:port/", "https://exp.bb.org.bd"},
  };
  for (const Case& c : cases) EXPECT_EQ(portalOriginOf(c.startURL), c.origin) << c.startURL;
}

TEST(PortalOrigin, ComesFromTheEnvironmentAtEachUse) {
  unsetEnvironmentVariable("FORMIQA_PORTAL");
  EXPECT_EQ(currentPortalOrigin(), "https://exp.bb.org.bd");
  setEnvironmentVariable("FORMIQA_PORTAL", "");
  EXPECT_EQ(portalStartURL(), "https://exp.bb.org.bd/ords/f?p=112");
  setEnvironmentVariable("FORMIQA_PORTAL", "http://127.0.0.1:4567/ords/f?p=112");
  EXPECT_EQ(currentPortalOrigin(), "http://127.0.0.1:4567");
  unsetEnvironmentVariable("FORMIQA_PORTAL");
}

TEST(PortalTest, TheConfiguredOriginAndTheRealPortalsDomainOverHttps) {
  const char* practice = "http://127.0.0.1:4567";
  const char* real = "https://exp.bb.org.bd";  // FORMIQA_PORTAL unset
  struct Case {
    const char* url;
    const char* portalOrigin;
    bool portal;
  } cases[] = {
      {"http://127.0.0.1:4567/ords/f?p=112:1:5", practice, true},
      {"http://127.0.0.1:4567", practice, true},  // an execution context's origin
      {"http://127.0.0.1:4568/ords/f?p=112:1:5", practice, false},
      {"https://127.0.0.1:4567/ords/f?p=112:1:5", practice, false},  // another scheme is another site
      {"https://EXP.BB.org.bd/ords/", practice, true},
      {"https://exp.bb.org.bd/ords/f?p=112", real, true},
      {"https://exp.bb.org.bd:443/ords/", real, true},
      {"https://exp.bb.org.bd", real, true},
      {"https://sub.Exp.bb.org.bd/x", real, true},
      // plain http at the real portal's name: whoever answers on the network
      {"http://exp.bb.org.bd/ords/f?p=112", real, false},
      {"http://sub.exp.bb.org.bd/x", real, false},
      {"ws://exp.bb.org.bd/x", real, false},
      {"https://notexp.bb.org.bd/x", real, false},
      {"https://exp.bb.org.bd.evil.example/x", real, false},
      {"https://formiqa.invalid/", practice, false},
      {"about:blank", practice, false},
      // FORMIQA_PORTAL without a host: nothing matches
      {"about:blank", "", false},
      {"", "", false},
      {"null", "", false},
      {"https://exp.bb.org.bd/ords/", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isPortalURL(c.url, c.portalOrigin), c.portal) << c.url << " / " << c.portalOrigin;
}

TEST(HomeOrigin, IsAnyAddressOfTheHostsOwnPage) {
  EXPECT_TRUE(isHomeOrigin("https://formiqa.invalid/"));
  EXPECT_TRUE(isHomeOrigin("https://formiqa.invalid"));
  EXPECT_TRUE(isHomeOrigin("https://FORMIQA.invalid/?x#y"));
  EXPECT_FALSE(isHomeOrigin("http://formiqa.invalid/"));
  EXPECT_FALSE(isHomeOrigin("https://formiqa.invalid.example/"));
  EXPECT_FALSE(isHomeOrigin("data:text/html,x"));
}

}  // namespace
}  // namespace formiqa
