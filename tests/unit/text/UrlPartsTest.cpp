#include "platform/text/UrlParts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

struct UrlCase {
    std::string strUrl;
    std::string strScheme;
    std::string strUserInfo;
    std::string strHost;
    std::string strRest;

    friend void PrintTo(const UrlCase& row, std::ostream* pOut) { *pOut << '"' << row.strUrl << '"'; }
};

class AbsoluteUrl : public ::testing::TestWithParam<UrlCase>
{
};

TEST_P(AbsoluteUrl, IsSplit)
{
    const auto parts = SplitUrl(GetParam().strUrl);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->strScheme, GetParam().strScheme);
    EXPECT_EQ(parts->strUserInfo, GetParam().strUserInfo);
    EXPECT_EQ(parts->strHost, GetParam().strHost);
    EXPECT_EQ(parts->strRest, GetParam().strRest);
    EXPECT_EQ(parts->strAuthority, GetParam().strUserInfo.empty()
                                       ? GetParam().strHost
                                       : GetParam().strUserInfo + '@' + GetParam().strHost);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, AbsoluteUrl,
    ::testing::Values(UrlCase{"http://host", "http", "", "host", ""},
                      UrlCase{"http://host/", "http", "", "host", "/"},
                      UrlCase{"http://host?x", "http", "", "host", "?x"},
                      UrlCase{"http://host#x", "http", "", "host", "#x"},
                      UrlCase{"http://host?t=a://b/c", "http", "", "host", "?t=a://b/c"},
                      UrlCase{"http://host:8080/a/b?u=http://other/", "http", "", "host:8080",
                              "/a/b?u=http://other/"},
                      UrlCase{"HTTP://Host:80/x", "HTTP", "", "Host:80", "/x"},
                      UrlCase{"http://host:/x", "http", "", "host:", "/x"},
                      UrlCase{"http://", "http", "", "", ""}, UrlCase{"http:///x", "http", "", "", "/x"},
                      UrlCase{"http://user:pass@host:8080/x", "http", "user:pass", "host:8080", "/x"},
                      UrlCase{"http://user:p@ss@host/x", "http", "user:p@ss", "host", "/x"},
                      UrlCase{"http://host/x@y", "http", "", "host", "/x@y"},
                      UrlCase{"http://[FE80::80]/x", "http", "", "[FE80::80]", "/x"},
                      UrlCase{"Z9+x-y.a://host/x", "Z9+x-y.a", "", "host", "/x"},
                      UrlCase{"http://user@[::1]:8080", "http", "user", "[::1]:8080", ""}));

TEST(LowerCase, ChangesTheLettersOfAsciiAlone)
{
    EXPECT_EQ(LowerCase("@AZ[az{\xC3\x84"
                        "9"),
              "@az[az{\xC3\x84"
              "9");
}

class RelativeReference : public ::testing::TestWithParam<std::string>
{
};

TEST_P(RelativeReference, HasNoParts)
{
    EXPECT_FALSE(SplitUrl(GetParam()).has_value());
}

INSTANTIATE_TEST_SUITE_P(Texts, RelativeReference,
                         ::testing::Values("", "http", "http:", "http:/", "http:host", "http:/host",
                                           "vomd/x?t=a://b", "vomd?t=a://b", "vomd#a://b", "/vomd/x?t=a://b",
                                           "?t=a://b", "host:80/x", "127.0.0.1:80/x?t=a://b", "://host/x",
                                           "//host/x", " http://host/x", "\thttp://host/x",
                                           "\x01http://host/x", "ht tp://host/x", "ht\x01tp://host/x",
                                           "4http://host/x", "ht@p://host/x", "ht!p://host/x",
                                           "ht_p://host/x", "ht{p://host/x", "\xC3\xA9http://host/x",
                                           "http\xC3\xA9://host/x", "http%3A//host/x"));

} // namespace
