// What the log says about the same fault on both interfaces.

#include "AnswerSpy.h"
#include "LogFolder.h"
#include "SyncInterface.h"
#include "Wine.h"

#include <ktshttpagent/CUIAgentRsp.h>

#include <QTest>

#include <gmock/gmock.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using ::testing::AllOf;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Ending = ServerStep::Ending;

constexpr int FAULT_SHORT_MS = 500;

/// A server's step, and words that each interface's line about it must hold.
struct Fault {
    const char* szName;
    ServerStep step;
    std::vector<std::string> vecAsync;
    std::vector<std::string> vecBlocking;

    friend void PrintTo(const Fault& row, std::ostream* pOut) { *pOut << row.szName; }
};

/// Sets the environment before anything reads it.
struct Environment {
    explicit Environment(const char* szLevel)
    {
        qputenv("CLOG_LEVEL", szLevel);
        qputenv("KTSHTTPAGENT_SETTINGS_ROOT", "/nonexistent");
        for (const char* const szName : {"http_proxy", "https_proxy", "all_proxy", "no_proxy"}) {
            qunsetenv(szName);
        }
    }
};

class CallLog : public ::testing::Test
{
protected:
    std::vector<std::string> Lines(const std::string& strWord) const
    {
        const std::vector<std::string> vecAll = m_folder.Lines();
        std::vector<std::string> vecLines;
        std::copy_if(vecAll.begin(), vecAll.end(), std::back_inserter(vecLines),
                     [&](const std::string& strLine) { return strLine.find(strWord) != std::string::npos; });
        return vecLines;
    }

    /// Asks the same on both interfaces.
    void AskBoth(int nPort, int nTimeout = ENOUGH_MS)
    {
        const AnswerSpy spy(&CUIAgentRsp::SigGetWhetherInCommonRet);
        Request().SendGetWhetherInCommon("127.0.0.1", nPort, "X");
        ASSERT_TRUE(spy.Wait(1));
        bool bCommon = false;
        Request().SendGetWhetherInCommonEx("127.0.0.1", nPort, nTimeout, "X", bCommon);
    }

    void ExpectCauses(int nPort, const std::vector<std::string>& vecAsync,
                      const std::vector<std::string>& vecBlocking) const
    {
        const std::string strUrl =
            "GET http://127.0.0.1:" + std::to_string(nPort) + "/vomd/system/whetherInCommon.action?dxtm=X";
        const std::vector<std::string> vecCauses = Lines(" warning ");
        ASSERT_THAT(vecCauses, ElementsAre(AllOf(HasSubstr("failed: "), HasSubstr(strUrl)),
                                           HasSubstr("CUIAgentReq::Exchange:2 failed: " + strUrl)));
        for (const std::string& strWord : vecAsync) {
            EXPECT_THAT(vecCauses.at(0), HasSubstr(strWord));
        }
        for (const std::string& strWord : vecBlocking) {
            EXPECT_THAT(vecCauses.at(1), HasSubstr(strWord));
        }
        EXPECT_THAT(vecCauses.at(1), HasSubstr("server 127.0.0.1:" + std::to_string(nPort) + ", no proxy"));
    }

    static CUIAgentReq& Request() { return *CUIAgentReq::Instance(); }

    const Environment m_environment{"4"};
    const LogFolder m_folder;
};

class CallCause : public CallLog, public ::testing::WithParamInterface<Fault>
{
};

TEST_P(CallCause, IsOneLineOnEachInterface)
{
    if (GetParam().step.ending == Ending::Reset && RunsUnderWine()) {
        GTEST_SKIP() << "Wine does not report resets to programs";
    }
    const bool bTimesOut = GetParam().step.ending == Ending::Hold;
    qputenv("CHTTPCLIENT_TIMEOUT_MS", bTimesOut ? "500" : "60000");
    const ScriptedServer server(GetParam().step);
    AskBoth(server.Port(), bTimesOut ? FAULT_SHORT_MS : ENOUGH_MS);
    ExpectCauses(server.Port(), GetParam().vecAsync, GetParam().vecBlocking);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CallCause,
    ::testing::Values(
        Fault{"Refused",
              {HttpReply(200, R"({"success":false,"message":"no such \u001b[31mcell"})")},
              {R"(failed: the server refused it: "no such \x1b[31mcell")", "HTTP status 200",
               R"(the body begins "{"success":false)"},
              {R"(the server refused it: "no such \x1b[31mcell")", "HTTP status 200"}},
        Fault{"LoginPage",
              {HttpReply(200, "<html>\x1b[31m Log in")},
              {"failed: the reply is HTML or XML, not JSON", "the body begins \"<html>\\x1b[31m Log in\""},
              {"the body is not JSON", "the body begins \"<html>\\x1b[31m Log in\""}},
        Fault{"NoJson", {HttpReply(200, "yes")}, {"the reply is not JSON"}, {"the body is not JSON"}},
        Fault{"NoBody", {HttpReply(200, "")}, {"the reply has no body"}, {"the body is not JSON"}},
        Fault{"NoSuccess",
              {HttpReply(200, "{}")},
              {"the reply has no member \"success\""},
              {"the server refused it"}},
        Fault{"GatewayWithStatus200",
              {HttpReply(200, "Bad Gateway")},
              {"the reply holds the words \"Bad Gateway\"", "HTTP status 200"},
              {"the body is not JSON", "the body begins \"Bad Gateway\""}},
        Fault{"BadGateway",
              {HttpReply(502, "<html>down")},
              {"HTTP status 502", "the body begins \"<html>down\""},
              {"HTTP status 502", "server replied", "the body begins \"<html>down\""}},
        Fault{"Closed", {"", Ending::Close}, {"Empty reply"}, {"onnection closed", "no HTTP status"}},
        Fault{"Reset", {"", Ending::Reset}, {"onnection reset"}, {"onnection", "no HTTP status"}},
        Fault{"Truncated",
              {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf a body", Ending::Close},
              {"89 bytes remaining", "the body begins \"half a body\""},
              {"onnection closed"}},
        Fault{"AnotherService", {"SSH-2.0-OpenSSH\r\n", Ending::Close}, {"HTTP/0.9"}, {"failed"}},
        Fault{"Silent", {"", Ending::Hold}, {"timed out"}, {"timed out: no answer came within 500 ms"}}),
    ::testing::PrintToStringParamName());

TEST_F(CallLog, HasOneCauseOnEachInterfaceForAServerThatIsDown)
{
    const RefusingPort refusing;
    AskBoth(refusing.Port());
    ExpectCauses(refusing.Port(), {"Couldn't connect"}, {"Connection refused"});
}

TEST_F(CallLog, HasOneCauseOnEachInterfaceForASilentPort)
{
    qputenv("CHTTPCLIENT_CONNECT_TIMEOUT_MS", "500");
    const BlackHolePort silent;
    AskBoth(silent.Port(), FAULT_SHORT_MS);
    ExpectCauses(silent.Port(), {"outcome -28: timed out connecting: "},
                 {"timed out: no answer came within 500 ms"});
}

TEST_F(CallLog, HasOneCauseOnEachInterfaceForAWrongName)
{
    const AnswerSpy spy(&CUIAgentRsp::SigGetWhetherInCommonRet);
    Request().SendGetWhetherInCommon("laboratory.invalid", 8080, "X");
    ASSERT_TRUE(spy.Wait(1));
    bool bCommon = false;
    Request().SendGetWhetherInCommonEx("laboratory.invalid", 8080, ENOUGH_MS, "X", bCommon);
    EXPECT_THAT(Lines(" warning "),
                ElementsAre(HasSubstr("Could not resolve host: laboratory.invalid"),
                            AllOf(HasSubstr("Host laboratory.invalid not found"),
                                  HasSubstr("server laboratory.invalid:8080, no proxy"))));
}

TEST_F(CallLog, HasAnIPv6AddressInBrackets)
{
    const RefusingPort refusing;
    const std::string strServer = "[::1]:" + std::to_string(refusing.Port());
    Request().SendPostReportCycleDataEx(QString::fromStdString("http://" + strServer + "/"), ENOUGH_MS, "{}");
    EXPECT_THAT(Lines(" warning "), ElementsAre(HasSubstr("; server " + strServer + ", no proxy")));
}

// Qt never asks a proxy for this machine, so the server is another one.
TEST_F(CallLog, HasOneCauseOnEachInterfaceForADeadProxy)
{
    if (RunsUnderWine()) {
        GTEST_SKIP() << "on Windows Qt takes proxies from the system's settings";
    }
    const RefusingPort refusing;
    const std::string strProxy = "127.0.0.1:" + std::to_string(refusing.Port());
    qputenv("http_proxy", QByteArray::fromStdString("http://user:SECRET@" + strProxy));
    qputenv("NO_PROXY", "elsewhere.invalid"); // libcurl names it too
    const AnswerSpy spy(&CUIAgentRsp::SigGetWhetherInCommonRet);
    Request().SendGetWhetherInCommon("laboratory.invalid", 8080, "X");
    ASSERT_TRUE(spy.Wait(1));
    bool bCommon = false;
    Request().SendGetWhetherInCommonEx("laboratory.invalid", 8080, ENOUGH_MS, "X", bCommon);
    EXPECT_THAT(Lines(" warning "),
                ElementsAre(AllOf(HasSubstr("Couldn't connect"), HasSubstr("http://laboratory.invalid:8080/"),
                                  HasSubstr("proxy http://user:***@" + strProxy)),
                            AllOf(HasSubstr("Connection refused"),
                                  HasSubstr("server laboratory.invalid:8080, proxy http://" + strProxy))));
    EXPECT_THAT(m_folder.Lines(), Each(Not(HasSubstr("SECRET"))));
}

TEST_F(CallLog, HasEveryExchangeOfBothInterfacesAtLevel4)
{
    const ScriptedServer server(ServerStep{HttpReply(200, R"({"success":true,"common":true})")});
    AskBoth(server.Port());
    EXPECT_THAT(Lines(" warning "), IsEmpty());
    EXPECT_THAT(Lines(" debug "), ElementsAre(HasSubstr("chttpclient"),
                                              AllOf(HasSubstr("CUIAgentReq::Exchange:2 succeeded: GET"),
                                                    HasSubstr("HTTP status 200"))));
}

TEST_F(CallLog, HoldsNoPasswordAndNothingOfAReport)
{
    const std::string strReport = R"({"barcode":"OF-THE-REPORT","capacity":"3.21"})";
    const ScriptedServer server(std::vector<ServerStep>{
        {HttpReply(500, "bad: [" + strReport + "]")},
        {HttpReply(200,
                   R"({"code":"failed","message":"bad: [{\"barcode\":\"OF-THE-REPORT\",\"capacity\""})")}});
    const QString strUrl = QString("http://user:URL SECRET@127.0.0.1:%1/vomd/cycle").arg(server.Port());
    for (int nCall = 0; nCall < 2; ++nCall) {
        Request().SendPostReportCycleDataEx(strUrl, ENOUGH_MS, strReport);
    }
    EXPECT_THAT(Lines(" warning "),
                ElementsAre(AllOf(HasSubstr("POST http://user:***@127.0.0.1:"), HasSubstr("HTTP status 500"),
                                  HasSubstr("(it repeats the report)")),
                            HasSubstr("the server refused it")));
    EXPECT_THAT(m_folder.Lines(), Each(AllOf(Not(HasSubstr("SECRET")), Not(HasSubstr("OF-THE-REPORT")))));
}

TEST_F(CallLog, HoldsNothingOfAnAsynchronousReportThatTheReplyRepeats)
{
    CUIAgentRsp::Instance(); // takes the answer
    const ScriptedServer server([](const WireRequest& request) {
        return ServerStep{
            HttpReply(200, R"({"success":false,"message":"NOT SO","was":)" + request.strBody + "}")};
    });
    KTSStartPlugin::tagRepoChlStatusInfo status;
    status.box = "1";
    status.chl = "1";
    status.dxtm = "OF-THE-REPORT-1234567890";
    Request().SendPostReportChlStatus("127.0.0.1", server.Port(), "1", status);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Lines(" warning ").empty(); }, ENOUGH_MS));
    EXPECT_THAT(Lines(" warning "), ElementsAre(AllOf(HasSubstr("the server refused it: "),
                                                      HasSubstr("(it repeats the report)"))));
    EXPECT_THAT(m_folder.Lines(), Each(AllOf(Not(HasSubstr("OF-THE-REPORT")), Not(HasSubstr("NOT SO")))));
}

TEST_F(CallLog, HasACauseForBatteryDataOnlyIfTheServerRefusesIt)
{
    const ScriptedServer server(std::vector<ServerStep>{{HttpReply(200, R"({"code":"200"})")},
                                                        {HttpReply(200, R"({"code":"success"})")},
                                                        {HttpReply(200, R"({"code":"500","msg":"full"})")}});
    for (int nCall = 0; nCall < 3; ++nCall) {
        tagBatteryTestData data;
        EXPECT_FALSE(Request().SendPostUploadDataEx("127.0.0.1", server.Port(), ENOUGH_MS, data));
    }
    EXPECT_THAT(Lines(" warning "), ElementsAre(HasSubstr("the server refused it: \"full\"")));
}

} // namespace
