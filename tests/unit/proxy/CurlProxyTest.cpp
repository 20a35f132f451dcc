// CurlProxyFor finds libcurl's proxy by the same rules as libcurl itself: each case is tried with both.

#include "ScriptedServer.h"

#include "platform/proxy/CurlProxy.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

namespace
{

constexpr const char* PROXIES_REPLY = "from the proxy";

/// Variables, a server, and whether a proxy is used for it.
struct ProxyCase {
    const char* szName;
    const char* szVariable; ///< that names the proxy
    const char* szScheme;
    const char* szHost;
    const char* szNoProxy; ///< null for none
    bool bProxy;
};

void PrintTo(const ProxyCase& row, std::ostream* pOut)
{
    *pOut << row.szName;
}

class CurlProxyIsFound : public testing::Test, public testing::WithParamInterface<ProxyCase>
{
protected:
    CurlProxyIsFound()
    {
        for (const char* const szName : PROXY_VARIABLES) {
            ::unsetenv(szName);
        }
    }
};

struct DeleteEasy {
    void operator()(CURL* pEasy) const { curl_easy_cleanup(pEasy); }
};

/// Lets libcurl ask for a URL.
void Ask(const std::string& strUrl)
{
    constexpr long TIMEOUT_MS = 30'000;
    const std::unique_ptr<CURL, DeleteEasy> pEasy(curl_easy_init());
    curl_easy_setopt(pEasy.get(), CURLOPT_URL, strUrl.c_str());
    curl_easy_setopt(pEasy.get(), CURLOPT_TIMEOUT_MS, TIMEOUT_MS);
    curl_easy_setopt(pEasy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(pEasy.get(), CURLOPT_NOBODY, 1L);
    curl_easy_perform(pEasy.get());
}

} // namespace

TEST_P(CurlProxyIsFound, AsLibcurlFindsIt)
{
    const ProxyCase& row = GetParam();
    const ScriptedServer proxy(ServerStep{HttpReply(200, PROXIES_REPLY), ServerStep::Ending::Close});
    ::setenv(row.szVariable, ("127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    if (row.szNoProxy != nullptr) {
        ::setenv("no_proxy", row.szNoProxy, 1);
    }

    const auto optFound = CurlProxyFor(row.szScheme, row.szHost);
    EXPECT_EQ(optFound.has_value(), row.bProxy);
    if (optFound) {
        EXPECT_EQ(optFound->strVariable, row.szVariable);
        EXPECT_EQ(optFound->nPort, proxy.Port());
    }

    Ask(std::string(row.szScheme) + "://" + row.szHost + ":9/");
    EXPECT_EQ(!proxy.Requests().empty(), row.bProxy) << "libcurl differs";
}

INSTANTIATE_TEST_SUITE_P(
    Of, CurlProxyIsFound,
    testing::Values(
        ProxyCase{"Http", "http_proxy", "http", "lab.invalid", nullptr, true},
        ProxyCase{"HttpsByHttpsVariable", "https_proxy", "https", "lab.invalid", nullptr, true},
        ProxyCase{"HttpByHttpsVariable", "https_proxy", "http", "lab.invalid", nullptr, false},
        ProxyCase{"All", "all_proxy", "http", "lab.invalid", nullptr, true},
        ProxyCase{"EverythingExcepted", "http_proxy", "http", "lab.invalid", "*", false},
        ProxyCase{"TheNameExcepted", "http_proxy", "http", "lab.invalid", "other,lab.invalid", false},
        ProxyCase{"TheNameExceptedAfterABlank", "http_proxy", "http", "lab.invalid", "other, LAB.invalid",
                  false},
        ProxyCase{"TheNameExceptedAfterATab", "http_proxy", "http", "lab.invalid", "other\tlab.invalid",
                  false},
        ProxyCase{"TheNameExceptedWithADotAtItsEnd", "http_proxy", "http", "lab.invalid", "lab.invalid.",
                  false},
        ProxyCase{"ItsDomainExcepted", "http_proxy", "http", "lab.invalid", "invalid", false},
        ProxyCase{"ItsDomainWithADotExcepted", "http_proxy", "http", "lab.invalid", ".invalid", false},
        ProxyCase{"OnlyTheEndAlike", "http_proxy", "http", "collab.invalid", "lab.invalid", true},
        ProxyCase{"AnEmptyList", "http_proxy", "http", "lab.invalid", "", true},
        ProxyCase{"TheAddressExcepted", "http_proxy", "http", "127.0.0.5", "127.0.0.5", false},
        ProxyCase{"TheSubnetExcepted", "http_proxy", "http", "127.0.0.5", "127.0.0.0/8", false},
        ProxyCase{"AnotherSubnet", "http_proxy", "http", "127.0.0.5", "127.0.0.8/29", true},
        ProxyCase{"TheSubnetWithinAByte", "http_proxy", "http", "127.0.0.5", "127.0.0.1/29", false},
        ProxyCase{"AnotherSubnetByOneBit", "http_proxy", "http", "127.0.0.5", "127.128.0.0/9", true},
        ProxyCase{"AnEndOfTheAddress", "http_proxy", "http", "127.0.0.5", "0.5", true},
        ProxyCase{"AnotherAddress", "http_proxy", "http", "127.0.0.5", "127.0.0.6", true},
        ProxyCase{"AnIPv6Address", "http_proxy", "http", "127.0.0.5", "::1", true},
        ProxyCase{"ASingleDigit", "http_proxy", "http", "127.0.0.5", "5", true},
        ProxyCase{"ASubnetOfTooManyBits", "http_proxy", "http", "127.0.0.5", "127.0.0.5/33", true},
        ProxyCase{"ASubnetOfNoBits", "http_proxy", "http", "127.0.0.5", "127.0.0.0/0", true},
        ProxyCase{"TheAddressWithNoBits", "http_proxy", "http", "127.0.0.5", "127.0.0.5/0", false},
        ProxyCase{"AnotherNameOfThisLength", "http_proxy", "http", "lab.invalid", "abc.invalid", true},
        ProxyCase{"ALongerName", "http_proxy", "http", "lab.invalid", "my.lab.invalid", true},
        ProxyCase{"ADotAlone", "http_proxy", "http", "lab.invalid", ".", true}),
    testing::PrintToStringParamName());

namespace
{

/// A value of http_proxy, and what it names.
struct ValueCase {
    const char* szName;
    const char* szValue;
    CurlProxy proxy;

    friend void PrintTo(const ValueCase& row, std::ostream* pOut) { *pOut << row.szName; }
};

class CurlProxyValue : public testing::TestWithParam<ValueCase>
{
};

} // namespace

TEST_P(CurlProxyValue, IsTakenApart)
{
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    ::setenv("http_proxy", GetParam().szValue, 1);
    const auto optFound = CurlProxyFor("http", "lab.invalid");
    ASSERT_TRUE(optFound.has_value());
    EXPECT_EQ(optFound->strScheme, GetParam().proxy.strScheme);
    EXPECT_EQ(optFound->strHost, GetParam().proxy.strHost);
    EXPECT_EQ(optFound->nPort, GetParam().proxy.nPort);
    EXPECT_EQ(optFound->strUser, GetParam().proxy.strUser);
    EXPECT_EQ(optFound->strPassword, GetParam().proxy.strPassword);
    EXPECT_EQ(optFound->Shown().find("secret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Of, CurlProxyValue,
    testing::Values(
        ValueCase{"HostAndPort", "proxy:3128", {"", "http", "proxy", 3128, "", ""}},
        ValueCase{"HostAlone", "http://proxy", {"", "http", "proxy", 1080, "", ""}},
        ValueCase{"AProxyOverTls", "HTTPS://proxy", {"", "https", "proxy", 443, "", ""}},
        ValueCase{"ASlashAtItsEnd", "socks5h://proxy:1/", {"", "socks5h", "proxy", 1, "", ""}},
        ValueCase{"UserAndPassword",
                  "http://us%40er:secret%2f%zz@proxy:1",
                  {"", "http", "proxy", 1, "us@er", "secret/%zz"}},
        ValueCase{"EscapesAtTheEnds", "us%40:secret%2f@proxy:1", {"", "http", "proxy", 1, "us@", "secret/"}},
        ValueCase{
            "EscapesThatAreCutOff", "us%4:secret%@proxy:1", {"", "http", "proxy", 1, "us%4", "secret%"}},
        ValueCase{"AnAddressAlone", "10.0.0.1", {"", "http", "10.0.0.1", 1080, "", ""}},
        ValueCase{"AClosingBracketAlone", "proxy]:1", {"", "http", "proxy]", 1, "", ""}},
        ValueCase{"EmptyBrackets", "[]:1", {"", "http", "", 1, "", ""}},
        ValueCase{"AHostOfOneLetter", "p:3128", {"", "http", "p", 3128, "", ""}},
        ValueCase{"AnOpenBracket", "[proxy:1", {"", "http", "[proxy", 1, "", ""}},
        ValueCase{"UserAlone", "user@proxy:1", {"", "http", "proxy", 1, "user", ""}},
        ValueCase{"AnIPv6Address", "http://[::1]:3128", {"", "http", "::1", 3128, "", ""}},
        ValueCase{"AnIPv6AddressAlone", "[::1]", {"", "http", "::1", 1080, "", ""}}),
    testing::PrintToStringParamName());

TEST(CurlProxyForIPv6, IsNoneForAnExemptAddressOrNetwork)
{
    ::setenv("http_proxy", "http://[::1]:3128", 1);
    ::setenv("no_proxy", "fe80::1, fd00::/8, [fe80::3], (fe80::5], [fe80::4", 1);
    EXPECT_FALSE(CurlProxyFor("http", "fe80:0:0::1").has_value());
    EXPECT_FALSE(CurlProxyFor("http", "fd12::7").has_value());
    EXPECT_FALSE(CurlProxyFor("http", "fe80::3").has_value());
    EXPECT_TRUE(CurlProxyFor("http", "fe80::4").has_value()) << "its bracket is not closed";
    EXPECT_TRUE(CurlProxyFor("http", "fe80::5").has_value()) << "its bracket is not opened";
    const auto optProxy = CurlProxyFor("http", "fe80::2");
    ASSERT_TRUE(optProxy.has_value());
    EXPECT_EQ(optProxy->Shown(), "http://[::1]:3128");
}

TEST(CurlProxyKinds, ThatQtKnowsAreHttpAndSocks5)
{
    for (const auto& [szScheme, bKnown, bSocks5] :
         {std::make_tuple("http", true, false), std::make_tuple("https", false, false),
          std::make_tuple("socks4", false, false), std::make_tuple("socks5", true, true),
          std::make_tuple("socks5h", true, true)}) {
        CurlProxy proxy;
        proxy.strScheme = szScheme;
        EXPECT_EQ(proxy.IsKnownToQt(), bKnown) << szScheme;
        EXPECT_EQ(proxy.IsSocks5(), bSocks5) << szScheme;
    }
}

// Releases of libcurl differ here: older ones ignore what follows the number of bits.
TEST(CurlProxyForASubnet, IsThereIfItsBitsAreNoNumber)
{
    ::setenv("http_proxy", "proxy:3128", 1);
    ::setenv("no_proxy", "10.0.0.0/8x", 1);
    EXPECT_TRUE(CurlProxyFor("http", "10.1.2.3").has_value());
}

TEST(CurlProxyForNoHost, IsThereWhateverIsExempt)
{
    ::setenv("http_proxy", "proxy:3128", 1);
    ::setenv("no_proxy", "lab.invalid, .", 1);
    EXPECT_TRUE(CurlProxyFor("http", "").has_value());
}
