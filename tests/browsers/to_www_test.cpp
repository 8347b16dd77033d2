// to_www: links of the service move onto the main www host; everything else is only trimmed.
#include <gtest/gtest.h>

#include "browsers/browsers.h"

namespace {

struct Case {
  const char* in;
  const char* out;
};

const Case kCases[] = {
    // a country host with a query and a fragment, surrounded by blanks
    {"  https://fr.pinterest.com/user/board/?q=1#top  ", "https://www.pinterest.com/user/board/"},
    {"https://pinterest.fr/pin/123/", "https://www.pinterest.com/pin/123/"},
    {"http://www.pinterest.com/pin/1/", "http://www.pinterest.com/pin/1/"},      // http stays http
    {"//pinterest.com/pin/1/", "https://www.pinterest.com/pin/1/"},              // no scheme: https
    {"HTTPS://WWW.PINTEREST.COM/User/Board/", "https://www.pinterest.com/User/Board/"},
    {"https://www.pinterest.com/a%2Fb/C", "https://www.pinterest.com/a%2Fb/C"},  // escapes and case kept
    {"https://www.pinterest.com:443/pin/1/", "https://www.pinterest.com/pin/1/"},  // dotted-name test, port dropped
    {"https://pinterest.com:443/pin/1/", "https://pinterest.com:443/pin/1/"},      // not recognised
    {"https://user:pw@uk.pinterest.com/x", "https://www.pinterest.com/x"},         // user info dropped
    {"https://pinterest.de/x", "https://pinterest.de/x"},                           // country domain, nothing in front
    {"https://www.pinterest.de/x", "https://www.pinterest.com/x"},                  // with a subdomain: dotted name
    {"https://notpinterest.com/x", "https://www.pinterest.com/x"},                  // plain suffix test
    {"https://a.pinterest.com.evil.org/x", "https://www.pinterest.com/x"},          // dotted-name test
    {"https://pinterest.com.evil.org/x", "https://pinterest.com.evil.org/x"},       // no dot in front
    {"https://example.org/pinterest.com", "https://example.org/pinterest.com"},     // another site
    {"pinterest.com/pin/1/", "pinterest.com/pin/1/"},                               // no "//": unchanged
    {"www.pinterest.com/pin/1/", "www.pinterest.com/pin/1/"},
    {"https://www.pinterest.com/pin/1;p=2/x;y", "https://www.pinterest.com/pin/1;p=2/x"},  // last segment's params
    {"ftp://www.pinterest.com/a;b", "ftp://www.pinterest.com/a;b"},                 // params only split for http(s)
    {"https://www.pinter\test.com/pin/1/", "https://www.pinterest.com/pin/1/"},    // tab removed before the split
    {"https://www.pinterest.com", "https://www.pinterest.com"},
    {"\xc2\xa0https://pinterest.com/x\xe3\x80\x80", "https://www.pinterest.com/x"},  // Unicode blanks trimmed
    {"https:///pinterest.com/x", "https:///pinterest.com/x"},                        // empty netloc
    {"", ""},
};

TEST(ToWww, Table) {
  for (const Case& c : kCases) EXPECT_EQ(browsers::to_www(c.in), c.out) << "input: [" << c.in << "]";
}

TEST(ToWww, UnbalancedBracketsFail) {
  for (const char* bad : {"https://[::1/x", "https://::1]/x", "//pinterest.com[/x"})
    EXPECT_THROW(browsers::to_www(bad), std::invalid_argument) << bad;
  EXPECT_EQ(browsers::to_www("https://[::1]/x"), "https://[::1]/x");
  // a bracket after the netloc does not count
  EXPECT_EQ(browsers::to_www("https://pinterest.com/[x"), "https://www.pinterest.com/[x");
}

}  // namespace
