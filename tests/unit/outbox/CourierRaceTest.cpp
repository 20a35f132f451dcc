// What happens while the disk is read or written, and limits of what is noted.

#include "VirtualHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace outbox;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::SizeIs;

TEST(CourierRace, AReportThatEndsWhileItIsReadIsNotSentAgain)
{
    for (const int nReports : {1, 300}) { // the courier remembers a limited number of them
        VirtualHost host;
        host.latency = 1h;
        for (int nReport = 0; nReport < nReports; ++nReport) {
            host.Send("a");
        }
        ASSERT_THAT(host.vecSent, SizeIs(nReports)) << "before the disk was looked at";
        bool bRead = false;
        host.disk.fnOnNext = [&] {
            if (!std::exchange(bRead, true)) {
                for (const Sent& sent : host.vecSent) {
                    EXPECT_TRUE(host.Reply(sent.pToken, {}));
                }
            }
        };
        host.Run(1min);
        EXPECT_TRUE(bRead);
        EXPECT_THAT(host.vecSent, SizeIs(nReports));
        EXPECT_EQ(host.disk.mapEnding.size(), static_cast<std::size_t>(nReports));
    }
}

TEST(CourierRace, AReportThatIsReadWhileItIsAddedIsSentOnce)
{
    VirtualHost host;
    host.disk.fnOnAdd = [&host] {
        static_cast<void>(host.TheDesk().Turn());
        EXPECT_THAT(host.SentBodies(), SizeIs(0)) << "nobody has decided yet how it goes";
    };
    const void* const pUserData = host.Send("a");
    host.disk.fnOnAdd = nullptr;
    host.Run(1min);
    EXPECT_THAT(host.SentBodies(), ElementsAre("a"));
    EXPECT_EQ(host.CallsOf(pUserData), 1U);
}

TEST(CourierRace, StreamsThatAreDoneAreForgottenAndOthersAreNot)
{
    VirtualHost host;
    host.server = [](const Report& report) {
        return report.strBody == "wrong" ? Status(404) : ServerReply();
    };
    host.Send("wrong", "kept", "http://lab:8080/wrong");
    for (int nReport = 0; nReport < 1'000; ++nReport) {
        host.Send("right", "stream " + std::to_string(nReport));
        host.Run(20ms);
    }
    host.Send("later", "kept", "http://lab:8080/wrong");
    host.Run(1s);
    EXPECT_EQ(host.disk.mapEnding.size(), 1'000U);
    const auto nLater = [&host] {
        const std::vector<std::string> vecBodies = host.SentBodies();
        return std::count(vecBodies.begin(), vecBodies.end(), "later");
    };
    EXPECT_EQ(nLater(), 0) << "its stream still waits";
    host.server = [](const Report&) { return ServerReply(); };
    EXPECT_TRUE(host.RunUntilDrained(3h));
    EXPECT_EQ(nLater(), 1);
}

TEST(CourierRace, MoreFailuresThanCanBeNotedAreTriedAgainToo)
{
    constexpr std::size_t REPORTS = 2 * Retries::MOST;
    VirtualHost host;
    host.server = [](const Report&) { return Status(404); };
    for (std::size_t nReport = 0; nReport < REPORTS; ++nReport) {
        host.Send("a", "", "http://lab:8080/place" + std::to_string(nReport % 2));
    }
    host.Run(2h);
    EXPECT_EQ(host.disk.mapWaiting.size(), REPORTS);
    host.server = [](const Report&) { return ServerReply(); };
    EXPECT_TRUE(host.RunUntilDrained(5h));
    EXPECT_EQ(host.disk.mapEnding.size(), REPORTS);
}

TEST(CourierRace, ANewPasswordHastensNoOtherServer)
{
    VirtualHost host;
    host.server = [](const Report& report) {
        return report.strUrl.find("@") == std::string::npos ? Status(401) : ServerReply();
    };
    for (const char* szServer : {"one", "two"}) {
        for (int nReport = 0; nReport < 20; ++nReport) {
            host.Send(szServer, "", std::string("http://") + szServer + "/x");
        }
    }
    host.Run(10h);
    EXPECT_EQ(host.disk.mapWaiting.size(), 40U);
    host.vecSent.clear();
    host.Send("one", "", "http://bob:secret@one/x");
    host.Run(10s);
    EXPECT_EQ(host.disk.mapWaiting.size(), 20U);
    const std::vector<std::string> vecBodies = host.SentBodies();
    EXPECT_LE(std::count(vecBodies.begin(), vecBodies.end(), "two"), 1);
}

TEST(CourierRace, AReportThatIsAddedWhileTheEndOfTheDiskIsReadIsSent)
{
    VirtualHost host;
    host.latency = 1h;
    host.Send("a", "s");
    host.disk.fnOnNext = [&host] {
        if (host.disk.nReads == 2) { // nothing stands behind the first one
            host.Send("b", "s");
        }
    };
    host.Run(1s);
    EXPECT_EQ(host.disk.mapWaiting.size(), 2U);
    EXPECT_THAT(host.SentBodies(), ElementsAre("a"));
    host.latency = 20ms;
    EXPECT_TRUE(host.Reply(host.vecSent.at(0).pToken, {}));
    EXPECT_TRUE(host.RunUntilDrained(1min));
    EXPECT_THAT(host.SentBodies(), ElementsAre("a", "b"));
}

TEST(CourierRace, AnOlderReportIsTriedAgainWhileANewOneIsAdded)
{
    VirtualHost host;
    int nReplies = 0;
    host.server = [&](const Report&) { return ++nReplies == 1 ? Status(500) : ServerReply(); };
    host.Send("old");
    host.Run(21ms);
    bool bAdding = false;
    host.disk.fnOnAdd = [&] {
        bAdding = true;
        host.Run(10s);
        EXPECT_THAT(host.SentBodies(), ElementsAre("old", "old"));
    };
    host.Send("new");
    host.disk.fnOnAdd = nullptr;
    EXPECT_TRUE(bAdding);
    EXPECT_TRUE(host.RunUntilDrained(1min));
    EXPECT_THAT(host.SentBodies(), ElementsAre("old", "old", "new"));
}

TEST(CourierRace, AStreamIsNotForgottenWhileItsFirstReportIsAdded)
{
    VirtualHost host;
    host.Run(1s); // the disk has been read
    bool bAdding = false;
    host.disk.fnOnAdd = [&] {
        if (!std::exchange(bAdding, true)) {
            for (int nReport = 0; nReport < 600; ++nReport) {
                host.Send("other", "stream " + std::to_string(nReport));
                host.Run(25ms);
            }
        }
    };
    const void* const pUserData = host.Send("first", "s");
    host.Run(1s);
    EXPECT_EQ(host.CallsOf(pUserData), 1U);
    EXPECT_EQ(host.disk.mapEnding.size(), 601U);
}

TEST(CourierRace, AReportThatAnOperatorDroppedIsNotTakenForTheNextOne)
{
    for (const std::uint64_t nRun : {std::uint64_t{3}, FakeShelf::OWN_RUN}) {
        VirtualHost host;
        host.server = [](const Report&) { return Status(503); };
        host.disk.mapWaiting[{nRun, 100}] = {3102, "http://lab:8080/report", "", "dropped", "", "k", 0};
        host.disk.nSequence = 200;
        host.Run(1min);
        host.vecSent.clear();
        host.latency = 1h;
        host.server = [](const Report&) { return ServerReply(); };
        host.Send("kept");
        host.disk.mapWaiting.erase({nRun, 100});
        host.Run(3h);
        EXPECT_THAT(host.SentBodies(), ElementsAre("kept")) << nRun;
        EXPECT_TRUE(host.disk.mapWaiting.empty()) << nRun;
    }
}

TEST(CourierRace, ANewPasswordHastensWhatWaitsForATimeOfItsOwnOrIsInMemory)
{
    for (const bool bInMemory : {false, true}) {
        VirtualHost host;
        host.server = [](const Report& report) {
            return report.strUrl.find("@") == std::string::npos ? Status(401) : ServerReply();
        };
        for (int nReport = 0; nReport < 20; ++nReport) {
            host.Send("a", "", "http://lab/x");
        }
        host.Run(25ms);
        if (bInMemory) { // while one is on its way
            host.latency = 1h;
            host.Run(10min);
            host.latency = 20ms;
        }
        host.Send("b", "", "http://bob:secret@lab/x");
        EXPECT_TRUE(host.RunUntilDrained(3h)) << bInMemory;
        EXPECT_EQ(host.disk.mapEnding.size(), 21U) << bInMemory;
    }
}

TEST(CourierRace, AReportThatTheDiskShowsLateIsFoundByTheNextLook)
{
    VirtualHost host;
    host.Send("b");
    host.Run(1s);
    host.disk.mapWaiting[{FakeShelf::OWN_RUN, 100}] = {3102, "http://lab:8080/report", "", "late", "", "k",
                                                       0};
    host.Send("first", "s");
    host.Send("second", "s");
    host.Run(31s);
    EXPECT_THAT(host.SentBodies(), ElementsAre("b", "first", "second", "late"));
    EXPECT_TRUE(host.disk.mapWaiting.empty());
}

TEST(CourierRace, AnyMixtureOfFailuresAndNewReportsArrivesInOrderAndOnce)
{
    VirtualHost host;
    SeededRandom random(7);
    const auto fnBelow = [&random](int nBound) { return static_cast<int>(random.Fraction() * nBound); };
    bool bFails = true;
    std::map<std::string, std::vector<int>> mapArrived;
    host.server = [&](const Report& report) {
        const int STATUSES[] = {404, 500, 503, -7};
        if (bFails && fnBelow(3) == 0) {
            return Status(STATUSES[fnBelow(4)]);
        }
        mapArrived[report.strStream].push_back(std::stoi(report.strBody));
        return ServerReply();
    };
    constexpr int REPORTS = 6'000;
    for (int nReport = 0; nReport < REPORTS; ++nReport) {
        const int nStream = fnBelow(6); // the last one is none
        host.Send(std::to_string(nReport), nStream == 5 ? "" : "stream " + std::to_string(nStream),
                  "http://lab" + std::to_string(nStream % 2) + "/place" + std::to_string(fnBelow(3)));
        host.Run(Milliseconds(fnBelow(40)));
        bFails = nReport / 500 % 2 == 0;
    }
    bFails = false;
    EXPECT_TRUE(host.RunUntilDrained(10h));
    std::size_t nArrived = 0;
    for (const auto& [strStream, vecNumbers] : mapArrived) {
        EXPECT_TRUE(strStream.empty() || std::is_sorted(vecNumbers.begin(), vecNumbers.end())) << strStream;
        nArrived += vecNumbers.size();
    }
    EXPECT_EQ(nArrived, static_cast<std::size_t>(REPORTS));
}

} // namespace
