// Whatever allocation fails: each report that the outbox took is called back once and arrives, and no other
// is.

#include "FailingAllocations.h"
#include "VirtualHost.h"

#include <gtest/gtest.h>

namespace
{

using namespace outbox;
using namespace std::chrono_literals;

/// With each allocation failing by itself, and with all those after it.
class OutboxOutOfMemory : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(Each, OutboxOutOfMemory, ::testing::Bool());

TEST_P(OutboxOutOfMemory, TakesAReportWhollyOrNotAtAll)
{
    for (int nNth = 1; nNth < 400; ++nNth) {
        VirtualHost host;
        host.vecSent.reserve(16);
        host.vecCalled.reserve(16);
        host.Run(1s);
        Report report{3102,
                      "http://bob:secret@lab:8080/a-path-that-is-long-enough-for-the-heap",
                      "",
                      std::string(50, 'x'),
                      "a stream whose name needs memory",
                      "",
                      0};
        int nUserData = 0;
        FailAllocation(nNth, GetParam());
        const bool bTaken = host.TheDesk().Send(std::move(report), &nUserData);
        const bool bFailed = HasFailed();
        EndFailing();
        host.Run(1min);
        EXPECT_TRUE(host.disk.mapWaiting.empty() || !bTaken) << nNth;
        EXPECT_EQ(host.CallsOf(&nUserData), bTaken ? 1U : 0U) << nNth;
        if (!bFailed) {
            EXPECT_TRUE(bTaken);
            EXPECT_GT(nNth, 10);
            return;
        }
    }
    FAIL() << "there is no end of allocations";
}

TEST_P(OutboxOutOfMemory, LosesNoReportWhileItTakesAReplyOrSendsAgain)
{
    for (int nNth = 1; nNth < 2'000; ++nNth) {
        VirtualHost host;
        host.vecSent.reserve(64);
        host.vecCalled.reserve(64);
        int nReplies = 0;
        host.server = [&](const Report&) {
            return ++nReplies < 4 ? ServerReply{503, "", {}, true} : ServerReply();
        };
        const void* const pUserData = host.Send(std::string(50, 'x'), "a stream whose name needs memory");
        ASSERT_NE(pUserData, nullptr);
        bool bFailed = false;
        try {
            FailAllocation(nNth, GetParam());
            host.Run(200ms);
        } catch (const std::bad_alloc&) { // of the test's own parts
        }
        bFailed = HasFailed();
        EndFailing();
        EXPECT_TRUE(host.RunUntilDrained(2h)) << nNth;
        EXPECT_EQ(host.CallsOf(pUserData), 1U) << nNth;
        if (!bFailed) {
            EXPECT_GT(nNth, 10);
            return;
        }
    }
    FAIL() << "there is no end of allocations";
}

} // namespace
