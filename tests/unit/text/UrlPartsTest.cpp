#include "platform/chttpclient/UrlParts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

using chttpclient::LaneKey;
using chttpclient::SplitUrl;

struct UrlCase {
    std::string strUrl;
    std::string strScheme;
    std::string strAuthority;
    std::string strLane;

    friend void PrintTo(const UrlCase& row, std::ostream* pOut) { *pOut << '"' << row.strUrl << '"'; }
};

class AbsoluteUrl : public ::testing::TestWithParam<UrlCase>
{
};

TEST_P(AbsoluteUrl, IsSplitAndLeadsIntoALane)
{
    const auto parts = SplitUrl(GetParam().strUrl);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->strScheme, GetParam().strScheme);
    EXPECT_EQ(parts->strAuthority, GetParam().strAuthority);
    EXPECT_EQ(LaneKey(GetParam().strUrl), GetParam().strLane);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, AbsoluteUrl,
    ::testing::Values(
        UrlCase{"http://host", "http", "host", "http://host"},
        UrlCase{"http://host/", "http", "host", "http://host"},
        UrlCase{"http://host?x", "http", "host", "http://host"},
        UrlCase{"http://host#x", "http", "host", "http://host"},
        UrlCase{"http://host?t=a://b/c", "http", "host", "http://host"},
        UrlCase{"http://host:8080/a/b?u=http://other/", "http", "host:8080", "http://host:8080"},
        UrlCase{"HTTP://Host:80/x", "HTTP", "Host:80", "http://host"},
        UrlCase{"http://host:/x", "http", "host:", "http://host"},
        UrlCase{"http://host:443/x", "http", "host:443", "http://host:443"},
        UrlCase{"https://host:443/x", "https", "host:443", "https://host"},
        UrlCase{"https://host:80/x", "https", "host:80", "https://host:80"},
        UrlCase{"http://user:pass@host:8080/x", "http", "user:pass@host:8080", "http://host:8080"},
        UrlCase{"http://user:p@ss@host/x", "http", "user:p@ss@host", "http://host"},
        UrlCase{"http://host/x@y", "http", "host", "http://host"},
        UrlCase{"http://[::1]:80/x", "http", "[::1]:80", "http://[::1]"},
        UrlCase{"http://[FE80::80]/x", "http", "[FE80::80]", "http://[fe80::80]"},
        UrlCase{"Z9+x-y.a://host/x", "Z9+x-y.a", "host", "z9+x-y.a://host"},
        UrlCase{"http://user@[::1]:8080", "http", "user@[::1]:8080", "http://[::1]:8080"}));

class RelativeReference : public ::testing::TestWithParam<std::string>
{
};

TEST_P(RelativeReference, HasNoParts)
{
    EXPECT_FALSE(SplitUrl(GetParam()).has_value());
    EXPECT_EQ(LaneKey(GetParam()), "");
}

INSTANTIATE_TEST_SUITE_P(Texts, RelativeReference,
                         ::testing::Values("", "http", "http:", "http:/", "http:host", "http:/host",
                                           "vomd/x?t=a://b", "vomd?t=a://b", "vomd#a://b", "/vomd/x?t=a://b",
                                           "?t=a://b", "host:80/x", "127.0.0.1:80/x?t=a://b", "://host/x",
                                           "//host/x", " http://host/x", "\thttp://host/x",
                                           "\x01http://host/x", "ht tp://host/x", "ht\x01tp://host/x",
                                           "4http://host/x", "ht@p://host/x", "ht!p://host/x",
                                           "\xC3\xA9http://host/x", "http\xC3\xA9://host/x",
                                           "http%3A//host/x"));

} // namespace
