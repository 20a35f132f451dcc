// What KtsSetTrace tells about the exchanges of both interfaces.

#include "AnswerSpy.h"
#include "SyncInterface.h"
#include "Wine.h"

#include <ktshttpagent/KtsTrace.h>

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* COMMON_YES = R"({"success":true,"common":true})";

class BothTraces : public SyncInterface
{
protected:
    BothTraces()
    {
        EXPECT_TRUE(KtsSetTrace([told = m_told](const SKtsTrace& part) {
            const std::lock_guard<std::mutex> lock(told->mutex);
            told->vecParts.push_back(part);
        }));
    }
    ~BothTraces() override { KtsSetTrace({}); }

    /// The texts of a kind of part.
    std::vector<std::string> Told(EKtsTrace ePart) const
    {
        std::vector<std::string> vecTold;
        for (const SKtsTrace& part : All()) {
            if (part.ePart == ePart) {
                vecTold.push_back(part.strBytes);
            }
        }
        return vecTold;
    }

    std::vector<SKtsTrace> All() const
    {
        const std::lock_guard<std::mutex> lock(m_told->mutex);
        return m_told->vecParts;
    }

    void ExpectEachInOneExchange() const
    {
        const std::vector<SKtsTrace> vecAll = All();
        ASSERT_FALSE(vecAll.empty());
        for (const SKtsTrace& part : vecAll) {
            EXPECT_EQ(part.pExchange, vecAll.front().pExchange);
        }
        EXPECT_EQ(vecAll.back().ePart, EKtsTrace::End);
    }

private:
    struct Parts {
        std::mutex mutex; ///< guards the member below
        std::vector<SKtsTrace> vecParts;
    };
    const std::shared_ptr<Parts> m_told = std::make_shared<Parts>(); ///< belongs to the receiver too
};

TEST_F(BothTraces, TellAnAsynchronousExchange)
{
    const ScriptedServer server(ServerStep{HttpReply(200, COMMON_YES)});
    const AnswerSpy spy(&CUIAgentRsp::SigGetWhetherInCommonRet);
    m_request.SendGetWhetherInCommon(m_strHost, server.Port(), "X");
    ASSERT_TRUE(spy.Wait(1));
    EXPECT_THAT(Told(EKtsTrace::RequestHeader),
                ElementsAre(StartsWith("GET /vomd/system/whetherInCommon.action?dxtm=X HTTP/1.1\r\n")));
    EXPECT_THAT(Told(EKtsTrace::ReplyHeader).at(0), StartsWith("HTTP/1.1 200"));
    EXPECT_THAT(Told(EKtsTrace::ReplyBody), ElementsAre(COMMON_YES));
    EXPECT_THAT(Told(EKtsTrace::End), ElementsAre(AllOf(HasSubstr("type 3110"), HasSubstr("ms: "))));
    ExpectEachInOneExchange();
}

TEST_F(BothTraces, TellABlockingExchangeAsQtReportsIt)
{
    const ScriptedServer server(ServerStep{HttpReply(200, COMMON_YES, "X-Lab: 7\r\n")});
    EXPECT_TRUE(InCommon(server));
    EXPECT_THAT(Told(EKtsTrace::Remark),
                ElementsAre(HasSubstr("Qt does not tell the bytes"), "no proxy", ""));
    EXPECT_THAT(
        Told(EKtsTrace::RequestHeader),
        ElementsAre(AllOf(StartsWith("GET " + server.Url("/vomd/system/whetherInCommon.action?dxtm=X\r\n")),
                          HasSubstr("Accept-Encoding: gzip, deflate\r\n"))));
    EXPECT_THAT(Told(EKtsTrace::RequestBody), IsEmpty());
    EXPECT_THAT(Told(EKtsTrace::ReplyHeader),
                ElementsAre(AllOf(StartsWith("HTTP 200 "), HasSubstr("X-Lab: 7\r\n"))));
    EXPECT_THAT(Told(EKtsTrace::ReplyBody), ElementsAre(COMMON_YES));
    EXPECT_THAT(Told(EKtsTrace::End), ElementsAre(HasSubstr("type 3110: the server said yes")));
    ExpectEachInOneExchange();
}

// Qt never asks a proxy for this machine, so the server is another one.
TEST_F(BothTraces, TellTheProxyOfABlockingExchange)
{
    if (RunsUnderWine()) {
        GTEST_SKIP() << "on Windows Qt takes proxies from the system's settings";
    }
    const RefusingPort refusing;
    const std::string strProxy = "127.0.0.1:" + std::to_string(refusing.Port());
    qunsetenv("no_proxy");
    qputenv("http_proxy", QByteArray::fromStdString("http://user:SECRET@" + strProxy));
    bool bCommon = false;
    m_request.SendGetWhetherInCommonEx("laboratory.invalid", 8080, ENOUGH_MS, "X", bCommon);
    EXPECT_THAT(Told(EKtsTrace::Remark), ::testing::Contains("proxy http://" + strProxy));
}

TEST_F(BothTraces, TellTheReportOfABlockingCallButNoPasswordOfItsUrl)
{
    const ScriptedServer server(ServerStep{HttpReply(500, "<html>no")});
    const QString strUrl = QString("http://user:SECRET@127.0.0.1:%1/").arg(server.Port());
    m_request.SendPostReportCycleDataEx(strUrl, ENOUGH_MS, R"({"barcode":"B1"})");
    EXPECT_THAT(Told(EKtsTrace::RequestHeader).at(0),
                AllOf(StartsWith("POST http://127.0.0.1:"), HasSubstr("Content-Type: application/json\r\n")));
    EXPECT_THAT(Told(EKtsTrace::RequestBody), ElementsAre(R"([{"barcode":"B1"}])"));
    EXPECT_THAT(Told(EKtsTrace::ReplyBody), ElementsAre("<html>no"));
    EXPECT_THAT(Told(EKtsTrace::End), ElementsAre(HasSubstr("HTTP status 500")));
    for (const SKtsTrace& part : All()) {
        EXPECT_THAT(part.strBytes, Not(HasSubstr("SECRET")));
    }
}

TEST_F(BothTraces, TellNothingOfAReplyThatComesAfterItsCall)
{
    const ScriptedServer server(ServerStep{HttpReply(200, COMMON_YES), ServerStep::Ending::KeepAlive,
                                           std::chrono::milliseconds(300)});
    m_request.SetStrictWaits(true); // so that the late reply does not end the second call
    EXPECT_FALSE(InCommon(server, 1));
    EXPECT_THAT(Told(EKtsTrace::End), ElementsAre(HasSubstr("timed out: no answer came within 1 ms")));
    EXPECT_TRUE(InCommon(server)); // its reply comes after the late one
    EXPECT_EQ(Told(EKtsTrace::ReplyBody).size(), 1U);
    EXPECT_EQ(Told(EKtsTrace::End).size(), 2U);
}

TEST_F(BothTraces, AreSilentWithoutAReceiver)
{
    EXPECT_TRUE(KtsSetTrace({}));
    const ScriptedServer server(ServerStep{HttpReply(200, COMMON_YES)});
    EXPECT_TRUE(InCommon(server));
    EXPECT_THAT(All(), IsEmpty());
}

TEST_F(BothTraces, SurviveAReceiverThatThrows)
{
    EXPECT_TRUE(KtsSetTrace([](const SKtsTrace&) { throw std::runtime_error("full"); }));
    const ScriptedServer server(ServerStep{HttpReply(200, COMMON_YES)});
    EXPECT_TRUE(InCommon(server));
}

TEST_F(BothTraces, MayBeSwitchedOffByTheReceiverItself)
{
    auto bCalled = std::make_shared<std::atomic<int>>(0);
    EXPECT_TRUE(KtsSetTrace([bCalled](const SKtsTrace&) {
        ++*bCalled;
        KtsSetTrace({});
    }));
    const ScriptedServer server(ServerStep{HttpReply(200, COMMON_YES)});
    EXPECT_TRUE(InCommon(server));
    EXPECT_EQ(*bCalled, 1);
}

TEST_F(BothTraces, MayBeSwitchedOffWhileTheReceiverIsBusy)
{
    auto entered = std::make_shared<std::promise<void>>();
    auto left = std::make_shared<std::promise<std::future_status>>();
    std::promise<void> off;
    EXPECT_TRUE(KtsSetTrace([entered, left, bFirst = std::make_shared<std::atomic<bool>>(true),
                             fnOff = off.get_future().share()](const SKtsTrace&) {
        if (bFirst->exchange(false)) {
            entered->set_value();
            left->set_value(fnOff.wait_for(std::chrono::seconds(60)));
        }
    }));
    const ScriptedServer server(ServerStep{HttpReply(200, COMMON_YES)});
    const AnswerSpy spy(&CUIAgentRsp::SigGetWhetherInCommonRet);
    m_request.SendGetWhetherInCommon(m_strHost, server.Port(), "X");
    ASSERT_EQ(entered->get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(KtsSetTrace({}));
    off.set_value();
    EXPECT_EQ(left->get_future().get(), std::future_status::ready) << "it waited for the receiver";
    EXPECT_TRUE(spy.Wait(1));
}

} // namespace
