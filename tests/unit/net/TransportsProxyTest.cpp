#include "net/TransportsProxy.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QUrl>

#include <ostream>
#include <utility>
#include <vector>

namespace
{

/// An environment, a URL, and the proxy for it.
struct ProxyCase {
    const char* szName;
    std::vector<std::pair<const char*, const char*>> vecVariables;
    const char* szUrl;
    const char* szHost; ///< of the proxy; null for none
    int nPort = 0;
    QNetworkProxy::ProxyType eType = QNetworkProxy::HttpProxy;

    friend void PrintTo(const ProxyCase& row, std::ostream* pOut) { *pOut << row.szName; }
};

class TransportsProxy : public ::testing::TestWithParam<ProxyCase>
{
protected:
    TransportsProxy()
    {
        for (const char* szName : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                                   "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"}) {
            qunsetenv(szName);
        }
        for (const auto& [szName, szValue] : GetParam().vecVariables) {
            qputenv(szName, szValue);
        }
    }
};

TEST_P(TransportsProxy, IsThatOfLibcurl)
{
    const QNetworkProxy proxy = TransportsProxyFor(QUrl(GetParam().szUrl));
    if (GetParam().szHost == nullptr) {
        EXPECT_EQ(proxy.type(), QNetworkProxy::NoProxy);
    } else {
        EXPECT_EQ(proxy.type(), GetParam().eType);
        EXPECT_EQ(proxy.hostName(), GetParam().szHost);
        EXPECT_EQ(proxy.port(), GetParam().nPort);
    }
}

constexpr const char* PROXY = "http://user:secret@proxy:3128";
constexpr const char* SERVER = "http://lab.example.org:8080/";

INSTANTIATE_TEST_SUITE_P(
    Environments, TransportsProxy,
    ::testing::Values(
        ProxyCase{"OfNothing", {}, SERVER, nullptr},
        ProxyCase{"OfHttp", {{"http_proxy", PROXY}}, SERVER, "proxy", 3128},
        ProxyCase{"OfHttpIsNotForHttps", {{"http_proxy", PROXY}}, "https://lab/", nullptr},
        ProxyCase{"OfHttps", {{"https_proxy", PROXY}}, "https://lab/", "proxy", 3128},
        ProxyCase{"OfAll", {{"all_proxy", PROXY}}, SERVER, "proxy", 3128},
        ProxyCase{"OfHttpBeforeAll",
                  {{"all_proxy", "http://other:1"}, {"http_proxy", PROXY}},
                  SERVER,
                  "proxy",
                  3128},
        ProxyCase{"WithoutScheme", {{"http_proxy", "proxy:3128"}}, SERVER, "proxy", 3128},
        ProxyCase{"WithoutPort", {{"http_proxy", "http://proxy"}}, SERVER, "proxy", 1080},
        ProxyCase{
            "OfSocks", {{"all_proxy", "socks5h://proxy:1"}}, SERVER, "proxy", 1, QNetworkProxy::Socks5Proxy},
        ProxyCase{"OfSocksWithNamesLookedUpHere",
                  {{"all_proxy", "socks5://proxy:1"}},
                  SERVER,
                  "proxy",
                  1,
                  QNetworkProxy::Socks5Proxy},
        ProxyCase{"OverTlsIsNowhere",
                  {{"all_proxy", "https://proxy:1"}},
                  SERVER,
                  "unsupported-kind-of-proxy.invalid",
                  1},
        ProxyCase{
            "NotForAHost", {{"http_proxy", PROXY}, {"no_proxy", "x, lab.example.org"}}, SERVER, nullptr},
        ProxyCase{"NotForADomain", {{"http_proxy", PROXY}, {"no_proxy", ".Example.ORG"}}, SERVER, nullptr},
        ProxyCase{
            "ForALongerName", {{"http_proxy", PROXY}, {"no_proxy", "ample.org"}}, SERVER, "proxy", 3128},
        ProxyCase{"NotForAStar", {{"http_proxy", PROXY}, {"no_proxy", "*"}}, SERVER, nullptr},
        ProxyCase{"ForAStarAmongOthers", {{"http_proxy", PROXY}, {"no_proxy", "a,*"}}, SERVER, "proxy", 3128},
        ProxyCase{"NotForAnAddress",
                  {{"http_proxy", PROXY}, {"no_proxy", "10.1.2.3"}},
                  "http://10.1.2.3/",
                  nullptr},
        ProxyCase{"NotForANetwork",
                  {{"http_proxy", PROXY}, {"no_proxy", "10.0.0.0/8"}},
                  "http://10.1.2.3/",
                  nullptr},
        ProxyCase{"ForAnotherNetwork",
                  {{"http_proxy", PROXY}, {"no_proxy", "11.0.0.0/8"}},
                  "http://10.1.2.3/",
                  "proxy",
                  3128},
        ProxyCase{"ForAPartOfAnAddress",
                  {{"http_proxy", PROXY}, {"no_proxy", "2.3"}},
                  "http://10.1.2.3/",
                  "proxy",
                  3128},
        ProxyCase{"ForThisMachine", {{"http_proxy", PROXY}}, "http://127.0.0.1/", "proxy", 3128}),
    ::testing::PrintToStringParamName());

} // namespace
