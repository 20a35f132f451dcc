#include "platform/metrics/Servers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

/// Keeps what it is told, as "lost SERVER: WHY" and "back SERVER".
class Told : public metrics::ServerObserver
{
public:
    Told() { metrics::AddObserver(*this); }
    ~Told() override { metrics::RemoveObserver(*this); }
    Told(const Told&) = delete;
    Told& operator=(const Told&) = delete;

    void OnLost(const std::string& strServer, const std::string& strWhy) noexcept override
    {
        m_vecAll.push_back("lost " + strServer + ": " + strWhy);
    }
    void OnBack(const std::string& strServer) noexcept override { m_vecAll.push_back("back " + strServer); }
    const std::vector<std::string>& All() const { return m_vecAll; }

private:
    std::vector<std::string> m_vecAll;
};

TEST(Servers, AreLostOnceAndBackOnce)
{
    const Told told;
    metrics::NoteReached("http://lab:80/a");
    metrics::NoteUnreached("http://lab:80/a?b", "refused");
    metrics::NoteUnreached("http://lab:80/c", "late");
    EXPECT_THAT(metrics::LostServers(), ElementsAre("http://lab:80"));
    metrics::NoteReached("http://lab:80/d");
    metrics::NoteReached("http://lab:80/d");
    EXPECT_THAT(metrics::LostServers(), IsEmpty());
    metrics::NoteUnreached("http://lab:80/c", "late");
    EXPECT_THAT(told.All(),
                ElementsAre("lost http://lab:80: refused", "back http://lab:80", "lost http://lab:80: late"));
}

TEST(Servers, AreKeptApartBySchemeHostAndPort)
{
    const Told told;
    metrics::NoteUnreached("http://lab:80/", "a");
    metrics::NoteUnreached("https://lab:80/", "b");
    metrics::NoteUnreached("http://lab:81?x", "c");
    metrics::NoteUnreached("http://bal:80#y", "d");
    metrics::NoteReached("https://lab:80/");
    EXPECT_THAT(metrics::LostServers(), ElementsAre("http://lab:80", "http://lab:81", "http://bal:80"));
    EXPECT_EQ(told.All().size(), 5U);
}

TEST(Servers, StayLostWhileOthersAreReached)
{
    const Told told;
    metrics::NoteUnreached("http://lab:80/", "a");
    metrics::NoteReached("http://other:80/");
    EXPECT_THAT(metrics::LostServers(), ElementsAre("http://lab:80"));
    EXPECT_THAT(told.All(), ElementsAre("lost http://lab:80: a"));
}

TEST(Servers, AreNamedWithoutUserAndPassword)
{
    metrics::NoteUnreached("http://user:secret@lab:80/", "a");
    metrics::NoteUnreached("no url", "b");
    EXPECT_THAT(metrics::LostServers(), ElementsAre("http://lab:80", "no url"));
}

TEST(Servers, TellAnObserverNothingAfterItsRemoval)
{
    const Told stays;
    {
        const Told goes;
        metrics::NoteUnreached("http://lab:80/", "a");
        EXPECT_EQ(goes.All().size(), 1U);
    }
    metrics::NoteReached("http://lab:80/");
    EXPECT_EQ(stays.All().size(), 2U);
}

TEST(Servers, MayBeLostAndFoundWhileObserversComeAndGo)
{
    const Told stays;
    std::vector<std::thread> vecThreads;
    for (int nThread = 0; nThread < 4; ++nThread) {
        vecThreads.emplace_back([nThread] {
            const std::string strUrl = "http://lab:" + std::to_string(nThread) + "/";
            for (int nTurn = 0; nTurn < 200; ++nTurn) {
                const Told passes;
                metrics::NoteUnreached(strUrl, "late");
                EXPECT_THAT(metrics::LostServers(), testing::Contains(strUrl.substr(0, strUrl.size() - 1)));
                metrics::NoteReached(strUrl);
            }
        });
    }
    for (std::thread& thread : vecThreads) {
        thread.join();
    }
    EXPECT_THAT(metrics::LostServers(), IsEmpty());
    EXPECT_EQ(stays.All().size(), 2U * 4U * 200U);
}

} // namespace
