// When what is sent, in virtual time, with the whole outbox except its thread and its disk.

#include "VirtualHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{

using namespace outbox;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

ServerReply Down()
{
    return {-7, "", {}, false};
}

ServerReply Status(int nStatus)
{
    return {nStatus, "", {}, true};
}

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

TEST(Courier, BuriesPoisonAfterThreeTries)
{
    VirtualHost host;
    host.server = [](const Report&) { return Status(422); };
    host.Send("a");
    ASSERT_TRUE(host.RunUntilDrained(10s));
    EXPECT_EQ(host.vecSent.size(), 3U);
    EXPECT_THAT(host.disk.vecWhy, ElementsAre("the server can't read the report: status 422 (422)"));
    EXPECT_EQ(host.disk.mapEnding.begin()->second, Ending::Dead);
}

TEST(Courier, BuriesWhatTheServerSaysNoToAfterFiveTries)
{
    VirtualHost host;
    host.server = [](const Report&) { return ServerReply{0, R"({"success":false})", {}, true}; };
    host.Send("a");
    ASSERT_TRUE(host.RunUntilDrained(10min));
    EXPECT_EQ(host.vecSent.size(), 5U);
    EXPECT_GT(host.Now() - host.vecSent[0].tpAt, 1min);
    EXPECT_EQ(host.disk.mapEnding.begin()->second, Ending::Dead);
}

TEST(Courier, BuriesAnInvalidRequestAtOnce)
{
    VirtualHost host;
    host.server = [](const Report&) { return ServerReply{-3, "", {}, false}; };
    host.Send("a");
    ASSERT_TRUE(host.RunUntilDrained(1s));
    EXPECT_EQ(host.vecSent.size(), 1U);
    EXPECT_EQ(host.disk.mapEnding.begin()->second, Ending::Dead);
}

TEST(Courier, TriesAgainWhatCouldNotBeBuried)
{
    VirtualHost host;
    host.disk.bBuries = false;
    host.server = [](const Report&) { return Status(400); };
    host.Send("a");
    host.Run(2s);
    EXPECT_EQ(host.disk.mapWaiting.size(), 1U);
    EXPECT_LT(host.vecSent.size(), 10U);
    host.disk.bBuries = true;
    EXPECT_TRUE(host.RunUntilDrained(10min));
    EXPECT_EQ(host.disk.vecWhy.size(), 1U);
}

TEST(Courier, DelaysOthersByLessThanASecondWithOnePoisonInAThousand)
{
    VirtualHost host;
    host.server = [](const Report& report) {
        return report.strBody.rfind("poison", 0) == 0 ? Status(422) : ServerReply();
    };
    std::map<std::string, TimePoint> mapSent;
    std::map<std::string, TimePoint> mapArrived;
    const auto fnServer = host.server;
    host.server = [&](const Report& report) {
        mapArrived[report.strBody] = host.Now();
        return fnServer(report);
    };
    for (int nReport = 0; nReport < 4'000; ++nReport) {
        const std::string strBody = (nReport % 1'000 == 500 ? "poison" : "good") + std::to_string(nReport);
        mapSent[strBody] = host.Now();
        host.Send(strBody, "stream " + std::to_string(nReport % 4));
        host.Run(100ms);
    }
    ASSERT_TRUE(host.RunUntilDrained(1min));
    for (const auto& [strBody, tpSent] : mapSent) {
        if (strBody.rfind("good", 0) == 0) {
            EXPECT_LT(mapArrived.at(strBody) - tpSent, 1s) << strBody;
        }
    }
    EXPECT_EQ(host.disk.vecWhy.size(), 4U);
}

TEST(Courier, SendsTheReportsOfAStreamInOrderOneAtATime)
{
    VirtualHost host;
    std::map<std::string, std::vector<int>> mapArrived;
    std::map<std::string, int> mapAtATime;
    int nReplies = 0;
    host.server = [&](const Report& report) {
        if (++nReplies % 7 == 0) {
            return nReplies % 2 == 0 ? Down() : Status(500);
        }
        mapArrived[report.strStream].push_back(std::stoi(report.strBody));
        return ServerReply();
    };
    for (int nReport = 0; nReport < 400; ++nReport) {
        host.Send(std::to_string(nReport), "stream " + std::to_string(nReport % 20));
        host.Run(nReport < 200 ? 1ms : 50ms);
    }
    ASSERT_TRUE(host.RunUntilDrained(48h));
    for (const auto& [strStream, vecNumbers] : mapArrived) {
        EXPECT_TRUE(std::is_sorted(vecNumbers.begin(), vecNumbers.end())) << strStream;
        EXPECT_EQ(vecNumbers.size(), 20U) << strStream;
    }
}

TEST(Courier, LetsTheNextOfAStreamPassAfterADeadOne)
{
    VirtualHost host;
    host.server = [](const Report& report) { return report.strBody == "1" ? Status(400) : ServerReply(); };
    for (const char* szBody : {"1", "2", "3"}) {
        host.Send(szBody, "s");
    }
    host.Send("other", "t");
    ASSERT_TRUE(host.RunUntilDrained(10s));
    EXPECT_THAT(host.SentBodies(), ElementsAre("1", "other", "1", "1", "2", "3"));
}

TEST(Courier, SendsANewReportOfAStreamAfterThoseOfEarlierRuns)
{
    VirtualHost host;
    host.disk.mapWaiting[{3, 1}] = {3102, "http://lab:8080/report", "", "old", "s", "k", 0};
    host.Send("new", "s");
    host.Send("unordered");
    EXPECT_THAT(host.SentBodies(), ElementsAre("unordered"));
    ASSERT_TRUE(host.RunUntilDrained(10s));
    EXPECT_THAT(host.SentBodies(), ElementsAre("unordered", "old", "new"));
}

TEST(Courier, SendsWhatItAdopts)
{
    VirtualHost host;
    host.Run(10s);
    host.disk.mapAbandoned[{4, 2}] = {3102, "http://lab:8080/report", "", "adopted", "", "k", 0};
    host.Run(25s);
    EXPECT_THAT(host.SentBodies(), ElementsAre("adopted"));
}

TEST(Courier, FindsAReportAgainThatTheDiskDidNotShow)
{
    VirtualHost host;
    host.Run(10s);
    host.disk.mapWaiting[{4, 2}] = {3102, "http://lab:8080/report", "", "found", "", "k", 0};
    host.Run(31s);
    EXPECT_THAT(host.SentBodies(), ElementsAre("found"));
}

TEST(Courier, ForgetsAReportThatAnOperatorDropped)
{
    VirtualHost host;
    host.server = [](const Report&) { return Status(503); };
    host.Send("a");
    host.Run(1min);
    host.disk.mapWaiting.clear();
    host.Run(10min);
    host.vecSent.clear();
    host.Run(10h);
    EXPECT_TRUE(host.vecSent.empty());
}

TEST(Courier, ReadsALargeBacklogOfManyStreamsAFewTimesOnly)
{
    VirtualHost host;
    constexpr std::uint64_t REPORTS = 3'000;
    for (std::uint64_t nReport = 1; nReport <= REPORTS; ++nReport) {
        host.disk.mapWaiting[{3, nReport}] = {
            3102, "http://lab/x", "", "b", std::to_string(nReport % 100), "k", 0};
    }
    ASSERT_TRUE(host.RunUntilDrained(3min));
    EXPECT_LT(host.disk.nReads, 10 * REPORTS);
}

TEST(Courier, IsIdleWithoutReports)
{
    VirtualHost host;
    host.Run(1s);
    const std::uint64_t nReads = host.disk.nReads;
    const std::uint64_t nAdoptions = host.disk.nAdoptions;
    const TimePoint tpNext = host.TheDesk().Turn();
    EXPECT_GE(tpNext - host.Now(), 25s);
    host.Run(5min);
    EXPECT_EQ(host.disk.nReads, nReads);
    EXPECT_EQ(host.disk.nAdoptions, nAdoptions + 10);
}

TEST(Courier, KeepsABurstWithinItsLimits)
{
    VirtualHost host;
    host.latency = 10s;
    for (int nReport = 0; nReport < 1'200; ++nReport) {
        host.Send("a");
    }
    EXPECT_EQ(host.vecSent.size(), Courier::MOST_LOADED);
    EXPECT_TRUE(host.RunUntilDrained(2min));
    EXPECT_LE(host.nMostLoaded, Courier::MOST_LOADED);
}

TEST(Courier, KeepsLargeReportsWithinItsLimits)
{
    VirtualHost host;
    host.latency = 10s;
    for (int nReport = 0; nReport < 100; ++nReport) {
        host.Send(std::string(200'000, 'x'));
    }
    EXPECT_EQ(host.vecSent.size(), Courier::MOST_LOADED_BYTES / 200'100);
    EXPECT_TRUE(host.RunUntilDrained(10min));
    EXPECT_LE(host.nMostLoadedBytes, Courier::MOST_LOADED_BYTES);
    host.Send(std::string(9'000'000, 'x'));
    EXPECT_TRUE(host.RunUntilDrained(10min)) << "one that is larger than the limit goes alone";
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

TEST(Courier, ParksWhatTheServerMayHaveSeenIfItIsToldSo)
{
    OutboxSettings settings;
    settings.bRepeatSeen = false;
    VirtualHost host(settings);
    host.server = [](const Report& report) {
        if (report.strBody == "lost") {
            return ServerReply{-52, "", {}, true};
        }
        return report.strBody == "unsent" ? ServerReply{-7, "", {}, false} : Status(503);
    };
    host.Send("lost");
    host.Run(10s);
    EXPECT_EQ(host.vecSent.size(), 1U);
    ASSERT_EQ(host.disk.mapEnding.size(), 1U);
    EXPECT_EQ(host.disk.mapEnding.begin()->second, Ending::Parked);
    ASSERT_EQ(host.vecTold.size(), 1U);
    EXPECT_EQ(host.vecTold[0].eEnding, EKtsReportEnding::Parked);
    host.Send("unsent");
    host.Send("refused");
    host.Run(10min);
    EXPECT_EQ(host.disk.mapWaiting.size(), 2U);
    EXPECT_GT(host.vecSent.size(), 4U);
}

} // namespace
