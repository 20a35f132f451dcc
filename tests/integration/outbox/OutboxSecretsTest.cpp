// Passwords and links that were planted around a whole host.

#include "CountingServer.h"
#include "TortureTest.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

using testing::HasSubstr;
using testing::Not;

namespace fs = std::filesystem;

namespace
{

class OutboxSecrets : public TortureTest
{
protected:
    /// The content of all files below a folder, one after the other.
    static std::string ContentOf(const fs::path& folder)
    {
        std::string strAll;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                std::ifstream file(entry.path(), std::ios::binary);
                strAll.append(std::istreambuf_iterator<char>(file), {});
            }
        }
        return strAll;
    }
};

} // namespace

TEST_F(OutboxSecrets, OfUrlAndProxyAreInNoFileOfTheOutboxAndNotInTheLog)
{
    ::setenv("CLOG_LEVEL", "4", 1);
    CountingServer proxy; // gets what is for the server
    proxy.SetAway(true);
    ::setenv("http_proxy", ("http://eve:hushproxy@127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    RunningProcess host(HostCommand("http://bob:hushserver@lab.invalid/", "m"));
    ASSERT_TRUE(Send(host, 5));
    EXPECT_TRUE(WaitUntil([&] { return HostStatus(host).nAnswered == 5; }));
    EXPECT_GE(proxy.Requests(), 1U);
    const std::string strWhileItWaits = ContentOf(m_logFolder.Path()); // the outbox, and the log
    host.Kill();
    EXPECT_THAT(strWhileItWaits, HasSubstr("\"url\":\"http://lab.invalid/")) << "nothing is stored";
    EXPECT_THAT(strWhileItWaits, HasSubstr("failed: POST")) << "nothing is logged";
    for (const std::string& strAll : {strWhileItWaits, ContentOf(m_logFolder.Path())}) {
        for (const char* szSecret :
             {"hushserver", "hushproxy", "Ym9iOmh1c2hzZXJ2ZXI", "ZXZlOmh1c2hwcm94eQ"}) {
            EXPECT_EQ(strAll.find(szSecret), std::string::npos) << szSecret;
        }
    }
}

TEST_F(OutboxSecrets, BehindLinksAreNeitherReadNorWritten)
{
    const fs::path outside = Folder("outside");
    const std::string strRun(32, 'a');
    fs::create_directories(outside / "run");
    std::ofstream(outside / "letter") << "kept";
    std::ofstream(outside / "run" / "00000001.seg") << "R1 nothing that may be taken\n";
    fs::create_directories(Folder() / "runs");
    fs::create_directory_symlink(outside / "run", Folder() / "runs" / strRun);
    fs::create_symlink(outside / "letter", Folder() / "dead");
    fs::create_directory_symlink(outside, Folder() / "bad");
    const std::string strBefore = ContentOf(outside);

    CountingServer server;
    RunningProcess host(HostCommand(server.Url(), "m"));
    ASSERT_TRUE(Send(host, 5));
    EXPECT_TRUE(WaitUntil([&] { return server.Ledger().Reports() == 5; }));
    EXPECT_EQ(HostStatus(host).nUnprotected, 0U);
    host.Write("end\n");
    EXPECT_EQ(host.Await(), 0);
    EXPECT_EQ(ContentOf(outside), strBefore);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside / "run"), {}), 1) << "it was taken over";
}

TEST_F(OutboxSecrets, AreSafeFromALinkInPlaceOfTheFolder)
{
    fs::create_directories(Folder("outside"));
    fs::create_directory_symlink(Folder("outside"), Folder());
    RunningProcess host(HostCommand("http://127.0.0.1:1/", "m"));
    EXPECT_NE(host.Await(), 0) << "it says why it can't open the outbox, and ends";
    EXPECT_TRUE(fs::is_empty(Folder("outside")));
}
