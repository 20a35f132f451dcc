// What the log says about failed exchanges, and about others.

#include "ServerSteps.h"
#include "TransportTest.h"
#include "Wine.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <iterator>
#include <ostream>

using namespace std::chrono_literals;
using testing::AllOf;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;
using Ending = ServerStep::Ending;

namespace
{

constexpr const char* REPORT = R"([{"barcode":"OF-THE-REPORT","capacity":"3.21"}])";

/// Where a request goes.
enum class To { Server, RefusingPort, SilentPort, UnknownName, DeadProxy, ProxyOfUnknownName };

/// A fault, and words that the line about it must hold.
struct Fault {
    const char* szName;
    To eTo;
    ServerStep step;
    std::vector<std::string> vecWords;

    friend void PrintTo(const Fault& row, std::ostream* pOut) { *pOut << row.szName; }
};

class TransportLog : public TransportTest
{
protected:
    TransportLog()
    {
        Set("CLOG_LEVEL", 4);
        ::unsetenv("CHTTPCLIENT_TIMEOUT_MS");
    }

    /// The lines of a level, as the log names it.
    std::vector<std::string> Lines(const std::string& strLevel) const
    {
        const std::vector<std::string> vecAll = m_logFolder.Lines();
        std::vector<std::string> vecLines;
        std::copy_if(vecAll.begin(), vecAll.end(), std::back_inserter(vecLines),
                     [&](const std::string& strLine) {
                         return strLine.find(' ' + strLevel + " [") != std::string::npos;
                     });
        return vecLines;
    }

    void ExpectNoSecrets() const
    {
        EXPECT_THAT(m_logFolder.Lines(),
                    Each(AllOf(Not(HasSubstr("SECRET")), Not(HasSubstr("OF-THE-REPORT")))));
    }
};

class TransportCause : public TransportLog, public testing::WithParamInterface<Fault>
{
protected:
    /// @return "HOST:PORT" of the server; sets the proxy
    std::string Server()
    {
        const std::string strRefusing = "127.0.0.1:" + std::to_string(m_refusing.Port());
        switch (GetParam().eTo) {
        case To::RefusingPort:
            return strRefusing;
        case To::SilentPort:
            Set("CHTTPCLIENT_CONNECT_TIMEOUT_MS", 300);
            return "127.0.0.1:" + std::to_string(m_silent.Port());
        case To::UnknownName:
            return "laboratory.invalid:8080";
        case To::DeadProxy:
            Set("http_proxy", "http://user:PROXY-SECRET@" + strRefusing);
            return "laboratory.invalid:8080";
        case To::ProxyOfUnknownName:
            Set("http_proxy", "user:PROXY-SECRET@proxy.invalid:3128");
            return "laboratory.invalid:8080";
        case To::Server:
            break;
        }
        return "127.0.0.1:" + std::to_string(m_server.Port());
    }

private:
    const ScriptedServer m_server{GetParam().step};
    const RefusingPort m_refusing;
    const BlackHolePort m_silent;
};

} // namespace

TEST_P(TransportCause, IsOneLineWithServerAndReason)
{
    if (GetParam().step.ending == Ending::Reset && RunsUnderWine()) {
        GTEST_SKIP() << "Wine does not report resets to programs";
    }
    if (GetParam().step.ending == Ending::Hold || GetParam().step.delay > 0ms) {
        Set("CHTTPCLIENT_TIMEOUT_MS", 300);
    }
    const std::string strServer = Server();
    Start();
    Post("http://user:URL-SECRET@" + strServer + "/vomd/x?a=b", REPORT);
    const int nError = RepliesAfterShutdown(1).at(0).nHttpError;
    const std::vector<std::string> vecCauses = Lines("warning");
    ASSERT_THAT(vecCauses, SizeIs(1));
    EXPECT_THAT(vecCauses.front(),
                HasSubstr("failed: POST http://user:***@" + strServer + "/vomd/x?a=b, type 3104, outcome " +
                          std::to_string(nError) + ": "));
    for (const std::string& strWord : GetParam().vecWords) {
        EXPECT_THAT(vecCauses.front(), HasSubstr(strWord));
    }
    EXPECT_THAT(Lines("error"), IsEmpty());
    EXPECT_THAT(Lines("debug"), IsEmpty());
    ExpectNoSecrets();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TransportCause,
    testing::Values(
        Fault{"ServerDown", To::RefusingPort, {}, {"Couldn't connect", "no peer, no proxy, no HTTP status"}},
        Fault{"WrongName", To::UnknownName, {}, {"Could not resolve host: laboratory.invalid"}},
        Fault{"SilentPort", To::SilentPort, {}, {"outcome -28: timed out connecting: "}},
        Fault{"DeadProxy", To::DeadProxy, {}, {"Couldn't connect", "proxy http://user:***@127.0.0.1:"}},
        Fault{"ProxyOfUnknownName",
              To::ProxyOfUnknownName,
              {},
              {"Could not resolve proxy: proxy.invalid", "proxy user:***@proxy.invalid:3128"}},
        Fault{"AnotherService",
              To::Server,
              Step("SSH-2.0-OpenSSH_9.2\r\n", Ending::Close),
              {"HTTP/0.9", "peer 127.0.0.1:", "new connection"}},
        Fault{"BadGateway",
              To::Server,
              Step(HttpReply(502, "<html>\x1b[31m\xff</html>")),
              {"HTTP status 502", "the body begins \"<html>\\x1b[31m\\xff</html>\"", "ms: name ",
               ", connected ", ", first byte "}},
        Fault{"EchoOfTheReport",
              To::Server,
              Step(HttpReply(400, "not understood: " + std::string(REPORT))),
              {"HTTP status 400", "(it repeats the report)"}},
        Fault{"SilentServer", To::Server, Silent(), {"timed out waiting for the reply: ", "peer 127.0.0.1:"}},
        Fault{"SlowServer", To::Server, Late(60s, HttpReply(200, "")), {"timed out", "no HTTP status"}},
        Fault{"Closed", To::Server, Step("", Ending::Close), {"Empty reply from server"}},
        Fault{"Reset", To::Server, Step("", Ending::Reset), {"onnection reset", "peer 127.0.0.1:"}},
        Fault{"Truncated",
              To::Server,
              Step(HalfReply(), Ending::Close),
              {"89 bytes remaining", "HTTP status 200", "the body begins \"half a body\""}},
        Fault{"BrokenPacking",
              To::Server,
              Step(HttpReply(200, "not packed", "Content-Encoding: gzip\r\n")),
              {"bad HTTP Content or Transfer-Encoding", "HTTP status 200"}}),
    testing::PrintToStringParamName());

TEST_F(TransportLog, HasALineForAnInvalidUrl)
{
    Start();
    Get("http://user:URL-SE/CRET@127.0.0.1/");
    RepliesAfterShutdown(1);
    EXPECT_THAT(Lines("warning"), ElementsAre(HasSubstr("GET http://user:***@127.0.0.1/, type 3104")));
    EXPECT_THAT(m_logFolder.Lines(), Each(Not(HasSubstr("CRET"))));
}

TEST_F(TransportLog, HasALineForARequestThatIsRefusedBecauseNothingRuns)
{
    CHttpClientSetResponseCallBack(Keeper());
    Get("http://127.0.0.1/x");
    RepliesAfterShutdown(1);
    EXPECT_THAT(Lines("warning"), ElementsAre(HasSubstr("GET http://127.0.0.1/x, type 3104, outcome -2: not "
                                                        "sent, because the transport is not running")));
}

TEST_F(TransportLog, HasALineForARequestAboveTheLimit)
{
    Set("CHTTPCLIENT_MAX_OUTSTANDING", 1);
    const ScriptedServer server(Silent());
    Start();
    Get(server.Url("/first"));
    ASSERT_TRUE(server.WaitForRequests(1));
    Get(server.Url("/second"));
    ASSERT_TRUE(m_replies.WaitFor(1));
    EXPECT_THAT(Lines("warning"), ElementsAre(AllOf(HasSubstr("/second, "),
                                                    HasSubstr("outcome -1000: not sent, because too"))));
    ::unsetenv("CHTTPCLIENT_MAX_OUTSTANDING");
}

TEST_F(TransportLog, TellsWhetherACancelledRequestWasSent)
{
    Set("CHTTPCLIENT_DRAIN_MS", 0);
    Set("CHTTPCLIENT_HOST_CONNECTIONS", 1);
    const ScriptedServer server(Silent());
    Start();
    Get(server.Url("/sent"));
    ASSERT_TRUE(server.WaitForRequests(1));
    Get(server.Url("/waiting"));
    CHttpClientUnInit();
    EXPECT_THAT(m_replies.Errors(), ElementsAre(-42, -42));
    EXPECT_THAT(
        Lines("warning"),
        testing::UnorderedElementsAre(
            AllOf(HasSubstr("/sent, "), HasSubstr("outcome -42: cancelled at the stop after it was sent")),
            AllOf(HasSubstr("/waiting, "), HasSubstr("outcome -42: cancelled at the stop while"))));
}

TEST_F(TransportLog, HasEveryExchangeAtLevel4)
{
    const ScriptedServer server(Step(HttpReply(200, "OF-THE-REPLY")));
    Start();
    for (std::size_t nRequest = 0; nRequest < 2; ++nRequest) {
        Get(server.Url("/vomd/x"));
        ASSERT_TRUE(m_replies.WaitFor(nRequest + 1));
    }
    RepliesAfterShutdown(2);
    const std::string strWhat =
        "succeeded: GET " + server.Url("/vomd/x") + ", type 3104, outcome 0: HTTP status 200";
    EXPECT_THAT(Lines("debug"), ElementsAre(AllOf(HasSubstr(strWhat), HasSubstr("new connection")),
                                            AllOf(HasSubstr(strWhat), HasSubstr("kept connection"))));
    EXPECT_THAT(m_logFolder.Lines(), Each(Not(HasSubstr("OF-THE-REPLY"))));
}

TEST_F(TransportLog, NamesTheProxyThatWasUsedAndNoneForAnExemptHost)
{
    const ScriptedServer proxy(Step(HttpReply(200, "")));
    Set("http_proxy", "http://user:PROXY-SECRET@127.0.0.1:" + std::to_string(proxy.Port()));
    Set("no_proxy", "127.0.0.1");
    Start();
    Get("http://laboratory.invalid/");
    ASSERT_TRUE(m_replies.WaitFor(1));
    Get(proxy.Url("/"));
    RepliesAfterShutdown(2);
    const std::string strPeer = "peer 127.0.0.1:" + std::to_string(proxy.Port());
    EXPECT_THAT(Lines("debug"), ElementsAre(HasSubstr(strPeer + ", proxy http://user:***@127.0.0.1:"),
                                            HasSubstr(strPeer + ", no proxy, ")));
    ExpectNoSecrets();
}

TEST_F(TransportLog, HasStartAndStopAtLevel3WithVersionsAndSettings)
{
    Set("CLOG_LEVEL", 3);
    Set("CHTTPCLIENT_CA_FILE", "/nonexistent/authorities.pem");
    Set("https_proxy", "http://user:PROXY-SECRET@proxy.invalid:3128");
    Set("CHTTPCLIENT_POST_IDLE_MS", 123);
    Start();
    const ScriptedServer server(Step(HttpReply(200, "")));
    Get(server.Url("/"));
    RepliesAfterShutdown(1);
    EXPECT_THAT(m_logFolder.Lines(),
                ElementsAre(AllOf(HasSubstr(" info "), HasSubstr("started: libcurl "), HasSubstr("zlib "),
                                  HasSubstr("CLOG_LEVEL=3, "), HasSubstr("CHTTPCLIENT_POST_IDLE_MS=123, "),
                                  HasSubstr("CHTTPCLIENT_CA_FILE=/nonexistent/authorities.pem"),
                                  HasSubstr("https_proxy=http://user:***@proxy.invalid:3128")),
                            AllOf(HasSubstr(" info "), HasSubstr("stopped"))));
    ExpectNoSecrets();
}

TEST_F(TransportLog, HasCausesButNoStartAtLevel2)
{
    Set("CLOG_LEVEL", 2);
    const ScriptedServer server(Step(HttpReply(404, "")));
    Start();
    Get(server.Url("/"));
    RepliesAfterShutdown(1);
    EXPECT_THAT(m_logFolder.Lines(),
                ElementsAre(AllOf(HasSubstr(" warning "), HasSubstr("HTTP status 404"))));
}

TEST_F(TransportLog, HasNoCausesAtLevel1)
{
    Set("CLOG_LEVEL", 1);
    const ScriptedServer server(Step(HttpReply(404, "")));
    Start();
    Get(server.Url("/"));
    RepliesAfterShutdown(1);
    EXPECT_THAT(m_logFolder.Lines(), IsEmpty());
}

TEST_F(TransportLog, TellsTheStoryDuringACallbackOnly)
{
    EXPECT_EQ(CHttpClientExchangeStory(), nullptr);
    const ScriptedServer server(std::vector<ServerStep>{Step(HttpReply(200, "")), Step(HttpReply(404, ""))});
    std::vector<std::string> vecStories;
    CHttpClientSetResponseCallBack([&](const std::string& strBody, int nType, void* pUserData, int nError) {
        vecStories.emplace_back(CHttpClientExchangeStory());
        EXPECT_EQ(vecStories.back(), CHttpClientExchangeStory());
        m_replies.Add(strBody, nType, pUserData, nError);
    });
    ASSERT_TRUE(CHttpClientInit());
    Get(server.Url("/one"));
    ASSERT_TRUE(m_replies.WaitFor(1));
    Get(server.Url("/two"));
    RepliesAfterShutdown(2);
    EXPECT_EQ(CHttpClientExchangeStory(), nullptr);
    EXPECT_THAT(vecStories, ElementsAre(testing::StartsWith("GET " + server.Url("/one") + ", "),
                                        HasSubstr("HTTP status 404")));
    EXPECT_THAT(Lines("warning"), ElementsAre(testing::EndsWith("failed: " + vecStories.at(1))));
}
