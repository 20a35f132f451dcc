// When what is sent, in virtual time, with the whole outbox except its thread and its disk.

#include "VirtualHost.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using namespace outbox;
using namespace std::chrono_literals;

bool IsTo(const Report& report, const std::string& strServer)
{
    return report.strUrl.find("//" + strServer) != std::string::npos;
}

TEST(Courier, SendsAReportAtOnce)
{
    VirtualHost host;
    host.Run(1s);
    host.Send("a");
    ASSERT_EQ(host.vecSent.size(), 1U);
    EXPECT_EQ(host.vecSent[0].report.strBody, "a");
    EXPECT_EQ(host.vecSent[0].report.strKey, "key-1");
    EXPECT_EQ(host.vecSent[0].report.strHeader, "Content-Type: application/json");
    host.Run(1s);
    EXPECT_EQ(host.disk.mapEnding.size(), 1U);
    EXPECT_TRUE(host.disk.mapWaiting.empty());
}

TEST(Courier, TriesAgainWithTheSameKeyUntilTheServerHasIt)
{
    VirtualHost host;
    int nTries = 0;
    host.server = [&](const Report&) { return ++nTries < 20 ? Status(503) : ServerReply(); };
    host.Send("a");
    ASSERT_TRUE(host.RunUntilDrained(2h));
    EXPECT_EQ(nTries, 20);
    for (const Sent& sent : host.vecSent) {
        EXPECT_EQ(sent.report.strKey, "key-1");
        EXPECT_EQ(sent.report.strBody, "a");
    }
}

TEST(Courier, SendsOneProbeAtATimeToAServerThatIsDown)
{
    VirtualHost host;
    host.server = [](const Report&) { return Down(); };
    for (int nReport = 0; nReport < 100; ++nReport) {
        host.Send("a");
    }
    host.Run(1s);
    host.vecSent.clear();
    host.Run(8h);
    EXPECT_GT(host.vecSent.size(), 8 * 12U); // one in five minutes at least
    EXPECT_LT(host.vecSent.size(), 8 * 60U);
    for (std::size_t nSent = 1; nSent < host.vecSent.size(); ++nSent) {
        EXPECT_GE(host.vecSent[nSent].tpAt - host.vecSent[nSent - 1].tpAt, host.latency);
    }
}

TEST(Courier, SendsAtMostThirtyASecondFromTheBacklogAndLiveOnesBesides)
{
    VirtualHost host;
    host.server = [](const Report&) { return Down(); };
    for (int nReport = 0; nReport < 600; ++nReport) {
        host.Send("old");
    }
    host.Run(1s);
    host.server = [](const Report&) { return ServerReply(); };
    while (host.disk.mapEnding.size() < 50) {
        host.Run(100ms);
    }
    host.vecSent.clear();
    for (int nSecond = 0; nSecond < 10; ++nSecond) {
        for (int nReport = 0; nReport < 10; ++nReport) {
            const TimePoint tpSent = host.Now();
            host.Send("live");
            ASSERT_EQ(host.vecSent.back().report.strBody, "live");
            EXPECT_EQ(host.vecSent.back().tpAt, tpSent);
            host.Run(100ms);
        }
    }
    const std::vector<std::string> vecBodies = host.SentBodies();
    const auto nOld = std::count(vecBodies.begin(), vecBodies.end(), "old");
    EXPECT_LE(nOld, 303);
    EXPECT_GE(nOld, 250);
}

TEST(Courier, LetsAServerThatIsDownStopNobodyElse)
{
    VirtualHost host;
    host.server = [](const Report& report) { return IsTo(report, "down") ? Down() : ServerReply(); };
    for (int nReport = 0; nReport < 5'000; ++nReport) {
        host.Send("a", "", "http://down/x");
    }
    host.Run(1s);
    host.vecSent.clear();
    host.Send("b", "", "http://up/x");
    EXPECT_EQ(host.SentBodies(), std::vector<std::string>{"b"});
    host.Run(1s);
    // Those of the next run, too, lie behind the ones that can't be sent.
    VirtualHost next;
    next.server = host.server;
    next.disk.mapWaiting = host.disk.mapWaiting;
    for (std::uint64_t nReport = 0; nReport < 300; ++nReport) {
        next.disk.mapWaiting[{3, 10'000 + nReport}] = {3102, "http://up/x", "", "b", "", "k", 0};
    }
    next.Run(30s);
    EXPECT_EQ(next.disk.mapEnding.size(), 300U);
}

TEST(Courier, LetsAnAddressThatTakesNothingStopNoOtherOfTheSameServer)
{
    VirtualHost host;
    host.server = [](const Report& report) {
        return report.strUrl == "http://lab/wrong" ? Status(404) : ServerReply();
    };
    for (int nReport = 0; nReport < 50; ++nReport) {
        host.Send("wrong", "", "http://lab/wrong");
        host.Send("right", "", "http://lab/right");
        host.Run(100ms);
    }
    host.Run(30s);
    EXPECT_EQ(host.disk.mapEnding.size(), 50U);
    EXPECT_TRUE(host.TheDesk().Status().bInAlarm);
    host.Run(48h);
    EXPECT_EQ(host.disk.mapWaiting.size(), 50U) << "they never die by themselves";
    EXPECT_LT(host.vecSent.size(), 50 + 50 + 48 * 60U);
    host.server = [](const Report&) { return ServerReply(); };
    EXPECT_TRUE(host.RunUntilDrained(3h));
    EXPECT_FALSE(host.TheDesk().Status().bInAlarm);
}

TEST(Courier, LetsOneReportThatAlwaysFailsStopNoOtherOfItsServer)
{
    for (const int nStatus : {500, 403, -52}) {
        VirtualHost host;
        host.server = [nStatus](const Report& report) {
            return report.strBody == "bad" ? Status(nStatus) : ServerReply();
        };
        host.Send("bad");
        for (int nReport = 0; nReport < 200; ++nReport) {
            host.Send("good");
        }
        host.Run(10min);
        EXPECT_EQ(host.disk.mapWaiting.size(), 1U) << nStatus;
        EXPECT_EQ(host.disk.mapEnding.size(), 200U) << nStatus;
    }
}

TEST(Courier, WaitsForAsLongAsTheServerAsks)
{
    VirtualHost host;
    host.server = [](const Report&) { return ServerReply{503, "", 1800s, true}; };
    host.Send("a");
    host.Run(30min);
    EXPECT_EQ(host.vecSent.size(), 1U);
    host.Send("b");
    host.Run(2s);
    EXPECT_EQ(host.vecSent.size(), 2U);
}

TEST(Courier, WaitsForAnHourAtMost)
{
    VirtualHost host;
    host.server = [](const Report&) { return ServerReply{429, "", 1'000'000'000'000s, true}; };
    host.Send("a");
    host.Run(1h + 2s);
    EXPECT_EQ(host.vecSent.size(), 2U);
}

TEST(Courier, TriesAgainAtOnceWithANewPassword)
{
    VirtualHost host;
    host.server = [](const Report& report) {
        return report.strUrl.find("bob:secret@") == std::string::npos ? Status(401) : ServerReply();
    };
    for (int nReport = 0; nReport < 20; ++nReport) {
        host.Send("a", "", "http://lab/x");
    }
    host.Run(10h);
    EXPECT_EQ(host.disk.mapWaiting.size(), 20U);
    host.Send("b", "", "http://bob:secret@lab/x");
    EXPECT_TRUE(host.RunUntilDrained(10s));
    EXPECT_FALSE(host.TheDesk().Status().bInAlarm);
}

TEST(Courier, PutsPasswordsBack)
{
    VirtualHost host;
    host.server = [](const Report&) { return Down(); };
    host.Send("a", "", "http://bob:secret@lab/x");
    host.Run(1min);
    ASSERT_GT(host.vecSent.size(), 1U);
    for (const Sent& sent : host.vecSent) {
        EXPECT_EQ(sent.report.strUrl, "http://bob:secret@lab/x");
    }
    EXPECT_EQ(host.disk.mapWaiting.begin()->second.strUrl, "http://lab/x");
}

} // namespace
