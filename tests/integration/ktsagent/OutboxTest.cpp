// What "ktsagent outbox" shows of an outbox.

#include "OutboxProcess.h"
#include "UnsafeTexts.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <string>

using outbox::Ending;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

namespace
{

constexpr const char* SECRET = "secret";

class OutboxCommand : public OutboxProcess
{
};

QString ToQString(const std::string& strText)
{
    return QString::fromStdString(strText);
}

} // namespace

TEST_F(OutboxCommand, NeedsAFolderThatIsAnOutbox)
{
    const KtsagentRun none = Run({"outbox", "status"});
    EXPECT_EQ(none.nExit, 2);
    EXPECT_THAT(none.strErr, HasSubstr("--folder: no folder is named, neither here nor by "
                                       "KTSHTTPAGENT_OUTBOX nor by a profile's OutboxFolder"));
    for (const char* szCommand : {"status", "list", "verify", "drain"}) {
        EXPECT_EQ(Outbox(szCommand).nExit, 1);
        EXPECT_FALSE(QDir(m_strFolder).exists()) << szCommand << " made it";
    }
    EXPECT_THAT(Outbox("status").strErr, HasSubstr("outbox is no outbox"));
    EXPECT_EQ(Run({"outbox"}).nExit, 2);
}

TEST_F(OutboxCommand, SaysWhyAFolderIsNoOutbox)
{
    const QString strFile = WriteFile("file", "no folder");
    WriteFile("other/runs", "no folder");
    const auto WhyNot = [this](const QString& strFolder) {
        const KtsagentRun run = Run({"outbox", "status", "--folder", strFolder});
        EXPECT_EQ(run.nExit, 1);
        return run.strErr;
    };
    EXPECT_THAT(WhyNot(strFile), HasSubstr("file is no outbox\n"));
    EXPECT_THAT(WhyNot(m_folder.filePath("other")), HasSubstr("other is no outbox\n"));
#if !defined(Q_OS_WIN) // which takes a name that is too long for one of a file that is not there
    EXPECT_THAT(WhyNot(m_folder.filePath(QString(300, 'a'))),
                HasSubstr("a is no outbox, or can't be read: "));
    Open();
    QFile::link(m_strFolder, m_folder.filePath("link"));
    EXPECT_THAT(WhyNot(m_folder.filePath("link")), HasSubstr("link can't be used: it is a symbolic link\n"));
#endif
}

TEST_F(OutboxCommand, ListShowsAnAddressThatIsNoneAsItIs)
{
    Add(*Open(), "1", "no address");
    EXPECT_THAT(Outbox("list").strOut, HasSubstr(" s  1 B  no address\n"));
}

TEST_F(OutboxCommand, TakesTheFolderOfTheEnvironment)
{
    Open();
    qputenv("KTSHTTPAGENT_OUTBOX", m_strFolder.toLocal8Bit());
    const KtsagentRun run = Run({"outbox", "status"});
    qunsetenv("KTSHTTPAGENT_OUTBOX");
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_THAT(run.strOut, AllOf(HasSubstr("waiting: 0\n"), HasSubstr("Only the running host knows")));
}

#if !defined(Q_OS_WIN) // there a profile is a key of the registry, which all tests would share
TEST_F(OutboxCommand, TakesTheFolderOfAProfileAndSendsNothingFromIt)
{
    const auto pHost = Open();
    Add(*pHost, "waits");
    SetEndpoint("HKEY_LOCAL_MACHINE/SOFTWARE/ZORVAL/BRELK/KTSStartPlugin", "OutboxFolder", m_strFolder);
    const KtsagentRun run = Run({"outbox", "status"});
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_THAT(run.strOut, HasSubstr("waiting: 1, the oldest"));
    qputenv("KTSHTTPAGENT_OUTBOX", ""); // switches the outbox off
    EXPECT_EQ(Run({"outbox", "status"}).nExit, 2);
    qunsetenv("KTSHTTPAGENT_OUTBOX");
}
#endif

TEST_F(OutboxCommand, StatusTellsBesideARunningHostWhatWaits)
{
    const auto pHost = Open();
    Add(*pHost, "1");
    Add(*pHost, "2");
    const KtsagentRun run = Outbox("status");
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_THAT(run.strOut, HasSubstr("waiting: 2, the oldest for "));
    const Json::Value status = JsonOf("status");
    EXPECT_EQ(status["folder"].asString(), m_strFolder.toStdString());
    EXPECT_EQ(status["waiting"].asInt(), 2);
    EXPECT_GT(status["bytes"].asInt64(), 0);
    EXPECT_TRUE(status["oldestSeconds"].isInt());
    EXPECT_EQ(status["dead"].asInt(), 0);
    EXPECT_EQ(status["bad"].asInt(), 0);
    EXPECT_TRUE(status["unprotected"].isNull() && status.isMember("unprotected"));
    EXPECT_TRUE(status["lastError"].isNull() && status.isMember("lastError"));
    EXPECT_TRUE(status["well"].asBool());
}

TEST_F(OutboxCommand, StatusIsACheckOfDeadLetters)
{
    const auto pHost = Open();
    Bury(*pHost, "1");
    Bury(*pHost, "2", Ending::Parked);
    const KtsagentRun run = Outbox("status");
    EXPECT_EQ(run.nExit, 1);
    EXPECT_THAT(run.strOut, AllOf(HasSubstr("waiting: 0\n"), HasSubstr("parked ones included: 2\n")));
    EXPECT_FALSE(JsonOf("status")["well"].asBool());
    EXPECT_TRUE(JsonOf("status")["oldestSeconds"].isNull());
}

TEST_F(OutboxCommand, StatusIsACheckOfTheOldestReport)
{
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    Add(*Open(duration_cast<milliseconds>(now - 800s).count()), "1");
    EXPECT_EQ(Outbox("status").nExit, 0);
    EXPECT_EQ(Outbox("status", {"--max-age", "799"}).nExit, 1);
    Add(*Open(duration_cast<milliseconds>(now - 1000s).count()), "2");
    EXPECT_EQ(Outbox("status").nExit, 1);
    EXPECT_EQ(Outbox("status", {"--max-age", "2000"}).nExit, 0);
    EXPECT_EQ(Outbox("status", {"--max-age", "-1"}).nExit, 2);
}

TEST_F(OutboxCommand, ListHasALineForEachReport)
{
    const auto pHost = Open();
    const std::string strKey = Add(*pHost, "12345", "http://user:secret@10.0.0.5/a\x1b[2J");
    const std::string strDead = Bury(*pHost, "1", Ending::Parked, "lost\nanswer");
    const KtsagentRun waiting = Outbox("list");
    EXPECT_EQ(waiting.nExit, 0) << waiting.strErr;
    EXPECT_THAT(waiting.strOut,
                AllOf(HasSubstr(strKey + "  "), HasSubstr(" s  5 B  http://10.0.0.5/a\\x1b[2J\n"),
                      Not(HasSubstr(strDead)), Not(HasSubstr(SECRET))));
    const KtsagentRun dead = Outbox("list", {"--dead"});
    EXPECT_THAT(dead.strOut, AllOf(HasSubstr(strDead + "  "), HasSubstr("  parked since 20"),
                                   HasSubstr("Z: lost\\nanswer (400)\n"), Not(HasSubstr(strKey))));
}

TEST_F(OutboxCommand, ListAsJsonHasTheSameValues)
{
    const auto pHost = Open();
    const std::string strKey = Add(*pHost, "12345", "http://user:secret@10.0.0.5/a\x1b[2J");
    Bury(*pHost, "1", Ending::Dead, "lost\nanswer");
    const Json::Value waiting = JsonOf("list");
    ASSERT_EQ(waiting.size(), 1U);
    EXPECT_EQ(waiting[0]["key"].asString(), strKey);
    EXPECT_EQ(waiting[0]["type"].asInt(), 3112);
    EXPECT_EQ(waiting[0]["url"].asString(), "http://10.0.0.5/a\x1b[2J");
    EXPECT_EQ(waiting[0]["bytes"].asInt(), 5);
    const Json::Value dead = JsonOf("list", {"--dead"});
    ASSERT_EQ(dead.size(), 1U);
    EXPECT_EQ(dead[0]["ended"].asString(), "dead");
    EXPECT_EQ(dead[0]["why"].asString(), "lost\nanswer");
    EXPECT_EQ(dead[0]["status"].asInt(), 400);
    EXPECT_THAT(dead[0]["endedAt"].asString(), HasSubstr("Z"));
}

TEST_F(OutboxCommand, ListNamesADeadLetterThatIsDamaged)
{
    Open();
    WriteFile("outbox/dead/junk", "junk");
    const KtsagentRun run = Outbox("list", {"--dead"});
    EXPECT_EQ(run.nExit, 1);
    EXPECT_THAT(run.strErr, HasSubstr("the dead letter junk can't be read, or is damaged"));
}

TEST_F(OutboxCommand, ShowPrintsHeadAndBody)
{
    const auto pHost = Open();
    const std::string strBody = "{\"a\":\"\x1b[2J\"}\r\n\xff";
    const std::string strKey = Add(*pHost, strBody);
    const std::string strDead = Bury(*pHost, "dead body");
    const KtsagentRun run = Outbox("show", {ToQString(strKey)});
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_THAT(run.strOut, AllOf(HasSubstr("key: " + strKey + "\n"), HasSubstr("waiting: true\n")));
#if !defined(Q_OS_WIN) // there the test takes each CR before a LF for the C library's
    EXPECT_EQ(run.strOut.substr(run.strOut.size() - strBody.size() - 2), "\n\n" + strBody) << "byte for byte";
#endif
    EXPECT_FALSE(HoldsUnsafe(run.strOut.substr(0, run.strOut.find("\n\n"))));
    EXPECT_THAT(Outbox("show", {ToQString(strDead)}).strOut,
                AllOf(HasSubstr("waiting: false\n"), HasSubstr("why: the server said no\n"),
                      HasSubstr("\n\ndead body")));
    const KtsagentRun unknown = Outbox("show", {"no\x1bkey"});
    EXPECT_EQ(unknown.nExit, 1);
    EXPECT_THAT(unknown.strErr, HasSubstr("no report has the key no\\x1bkey"));
}

TEST_F(OutboxCommand, ShowAsJsonHasTheBodyAsAText)
{
    const std::string strBody = "{\"a\":\"\x1b[2J\"}\r\n";
    const std::string strKey = Add(*Open(), strBody);
    const Json::Value report = JsonOf("show", {ToQString(strKey)});
    EXPECT_EQ(report["key"].asString(), strKey);
    EXPECT_EQ(report["body"].asString(), strBody);
    EXPECT_TRUE(report["waiting"].asBool());
    EXPECT_FALSE(HoldsUnsafe(Outbox("show", {ToQString(strKey), "--json"}).strOut));
}

TEST_F(OutboxCommand, VerifyNamesDamageAndMovesNothing)
{
    {
        const auto pHost = Open();
        Add(*pHost, "first");
        Add(*pHost, "second");
    }
    EXPECT_EQ(Outbox("verify").nExit, 0);
    const std::string strSegment = Damage("second");
    WriteFile("outbox/dead/junk", "junk");
    for (int nTime = 0; nTime < 2; ++nTime) { // nothing has changed in between
        const KtsagentRun run = Outbox("verify");
        EXPECT_EQ(run.nExit, 1);
        EXPECT_THAT(run.strOut, HasSubstr("damaged: " + strSegment + ", offset "));
        EXPECT_THAT(run.strOut, Not(HasSubstr(strSegment + ", offset 0\n"))) << "the first is whole";
        EXPECT_THAT(run.strOut, AllOf(HasSubstr("damaged: dead/junk, offset 0\n"),
                                      HasSubstr("runs: 1, waiting: 1, dead letters: 0, damaged: 2, ")));
    }
    EXPECT_EQ(JsonOf("list").size(), 1U);
}

TEST_F(OutboxCommand, SaysWhatItCanNotRead)
{
    const std::string strKey = Add(*Open(), "1");
    const QString strRun = ToQString(strKey).section('-', 0, 0);
    WriteFile("outbox/runs/" + strRun + "/00000002.seg/file", "a folder in the place of a segment");
    for (const char* szCommand : {"status", "list"}) {
        const KtsagentRun run = Outbox(szCommand);
        EXPECT_EQ(run.nExit, 1);
        EXPECT_THAT(run.strErr, HasSubstr("ktsagent: runs/" + strRun.toStdString() + ": "));
    }
    EXPECT_THAT(Outbox("list").strOut, HasSubstr(strKey)) << "what can be read is there";
    const KtsagentRun verify = Outbox("verify");
    EXPECT_EQ(verify.nExit, 1);
    EXPECT_THAT(verify.strOut, HasSubstr("not readable: runs/" + strRun.toStdString() + ": "));
    EXPECT_THAT(Outbox("show", {"key"}).strErr, HasSubstr("ktsagent: runs/"));
    const KtsagentRun drain = Outbox("drain", {"--timeout", "1"});
    EXPECT_EQ(drain.nExit, 1);
    EXPECT_THAT(drain.strErr, HasSubstr("ktsagent: runs/"));
}
