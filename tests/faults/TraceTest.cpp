// What the transport's trace tells about an exchange.

#include "Packed.h"
#include "ServerSteps.h"
#include "TransportTest.h"

#include <gmock/gmock.h>

#include <mutex>
#include <string>
#include <vector>

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

namespace
{

struct Part {
    int nPart;
    std::string strBytes;
    const void* pExchange;
};

/// The parts of all exchanges, in their order.
struct Parts {
    std::mutex mutex; ///< guards the list
    std::vector<Part> vecParts;
};

Parts& TheParts()
{
    static Parts parts;
    return parts;
}

void Keep(int nPart, const char* pBytes, std::size_t nBytes, const void* pExchange) noexcept
{
    const std::lock_guard<std::mutex> lock(TheParts().mutex);
    TheParts().vecParts.push_back({nPart, std::string(pBytes, nBytes), pExchange});
}

class TransportTrace : public TransportTest
{
protected:
    TransportTrace() { CHttpClientSetTrace(&Keep); }
    ~TransportTrace() override { CHttpClientSetTrace(nullptr); }

    /// All parts of a kind.
    static std::vector<std::string> Told(int nPart)
    {
        const std::lock_guard<std::mutex> lock(TheParts().mutex);
        std::vector<std::string> vecTold;
        for (const Part& part : TheParts().vecParts) {
            if (part.nPart == nPart) {
                vecTold.push_back(part.strBytes);
            }
        }
        return vecTold;
    }

    static std::string AllTold(int nPart)
    {
        std::string strAll;
        for (const std::string& strTold : Told(nPart)) {
            strAll += strTold;
        }
        return strAll;
    }
};

} // namespace

TEST_F(TransportTrace, TellsTheBytesOfRequestAndReplyAndHowItWent)
{
    const ScriptedServer server(Step(HttpReply(200, "the answer", "X-Lab: 7\r\n")));
    Start();
    Post(server.Url("/vomd/x"), "the report");
    RepliesAfterShutdown(1);
    const WireRequest request = server.Requests().at(0);
    EXPECT_EQ(AllTold(CHttpTrace::RequestHeader), request.strHead);
    EXPECT_EQ(AllTold(CHttpTrace::RequestBody), "the report");
    EXPECT_EQ(AllTold(CHttpTrace::ReplyHeader) + "the answer", HttpReply(200, "the answer", "X-Lab: 7\r\n"));
    EXPECT_THAT(Told(CHttpTrace::ReplyBody), ElementsAre("the answer"));
    EXPECT_THAT(AllTold(CHttpTrace::Remark), HasSubstr(std::to_string(server.Port())));
    EXPECT_THAT(Told(CHttpTrace::End), ElementsAre(AllOf(StartsWith("POST " + server.Url("/vomd/x") + ", "),
                                                         HasSubstr("HTTP status 200"), HasSubstr("ms: "),
                                                         Not(HasSubstr("the answer")))));
    EXPECT_EQ(TheParts().vecParts.back().nPart, CHttpTrace::End);
}

TEST_F(TransportTrace, NamesEachExchangeWithOneValue)
{
    const ScriptedServer server(Silent());
    Set("CHTTPCLIENT_DRAIN_MS", 0);
    Start();
    Get(server.Url("/one"));
    Get(server.Url("/two"));
    ASSERT_TRUE(server.WaitForRequests(2));
    CHttpClientUnInit();
    const void* pOfOne = nullptr;
    const void* pOfTwo = nullptr;
    for (const Part& part : TheParts().vecParts) {
        if (part.nPart == CHttpTrace::RequestHeader) {
            (part.strBytes.find("GET /one") == 0 ? pOfOne : pOfTwo) = part.pExchange;
        }
    }
    EXPECT_NE(pOfOne, pOfTwo);
    for (const Part& part : TheParts().vecParts) {
        if (part.nPart == CHttpTrace::End) {
            EXPECT_THAT(part.strBytes, HasSubstr(part.pExchange == pOfOne ? "/one, type" : "/two, type"));
        }
    }
    EXPECT_EQ(Told(CHttpTrace::End).size(), 2U);
}

TEST_F(TransportTrace, TellsAPackedBodyUnpackedAndOneInChunksWhole)
{
    const ScriptedServer server(std::vector<ServerStep>{
        Step(HttpReply(200, Gzipped("a packed answer"), "Content-Encoding: gzip\r\n")),
        Step("HTTP/1.1 404 No\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nin\r\n4\r\n two\r\n0\r\n\r\n")});
    Start();
    Get(server.Url("/"));
    ASSERT_TRUE(m_replies.WaitFor(1));
    Get(server.Url("/"));
    RepliesAfterShutdown(2);
    EXPECT_THAT(Told(CHttpTrace::ReplyBody), ElementsAre("a packed answer", "in two"));
}

TEST_F(TransportTrace, TellsWhatCameOfABrokenReply)
{
    const ScriptedServer server(Step(HalfReply(), ServerStep::Ending::Close));
    Start();
    Get(server.Url("/"));
    RepliesAfterShutdown(1);
    EXPECT_THAT(Told(CHttpTrace::ReplyBody), ElementsAre("half a body"));
    EXPECT_THAT(Told(CHttpTrace::End), ElementsAre(HasSubstr("89 bytes remaining")));
}

TEST_F(TransportTrace, TellsTheEndOfARequestThatIsNotSent)
{
    CHttpClientSetResponseCallBack(Keeper());
    Get("http://user:SECRET@127.0.0.1/x");
    RepliesAfterShutdown(1);
    ASSERT_EQ(TheParts().vecParts.size(), 1U);
    EXPECT_THAT(Told(CHttpTrace::End),
                ElementsAre(AllOf(HasSubstr("the transport is not running"), Not(HasSubstr("SECRET")))));
}

TEST_F(TransportTrace, IsSilentWithoutAReceiver)
{
    CHttpClientSetTrace(nullptr);
    const ScriptedServer server(Ok());
    Start();
    Get(server.Url("/"));
    RepliesAfterShutdown(1);
    EXPECT_THAT(TheParts().vecParts, IsEmpty());
}
