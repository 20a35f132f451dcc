#include "TransportTest.h"

#include <gmock/gmock.h>

using namespace std::string_literals;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

/// What is sent for one request to a server that answers everything.
class TransportWire : public TransportTest
{
protected:
    TransportWire() : m_server(Ok()) {}

    WireRequest Sent(const std::string& strBody, bool bPost, bool bHeader, const std::string& strHeader)
    {
        return SentTo(Url(), strBody, bPost, bHeader, strHeader);
    }

    WireRequest SentTo(const std::string& strUrl, const std::string& strBody, bool bPost, bool bHeader,
                       const std::string& strHeader)
    {
        Start();
        const std::size_t nBefore = m_server.Requests().size();
        CHttpClientSendRequest(TYPE, strUrl, strBody, nullptr, bPost, bHeader, strHeader);
        EXPECT_TRUE(m_replies.WaitFor(nBefore + 1));
        EXPECT_THAT(m_replies.Errors(), Each(0));
        return m_server.Requests().at(nBefore);
    }

    std::string Url() const { return m_server.Url("/vomd/x?t=1"); }

    /// The server's URL with a name and a password in it.
    std::string UrlWithCredentials() const
    {
        return "http://name:password@127.0.0.1:" + std::to_string(m_server.Port()) + "/vomd/x?t=1";
    }

private:
    const ScriptedServer m_server;
};

TEST_F(TransportWire, AGetCarriesNoBodyAndNothingAboutOne)
{
    const WireRequest request = Sent("{\"t\":\"1\"}\n", false, false, "");
    EXPECT_EQ(request.Line(), "GET /vomd/x?t=1 HTTP/1.1");
    EXPECT_EQ(request.strBody, "");
    for (const char* szName : {"Content-Length", "Content-Type", "Transfer-Encoding", "Expect"}) {
        EXPECT_THAT(request.Header(szName), IsEmpty());
    }
}

TEST_F(TransportWire, AGetCarriesItsHeaderLine)
{
    const WireRequest request = Sent("", false, true, "X-Station: 5");
    EXPECT_THAT(request.Header("X-Station"), ElementsAre("X-Station: 5"));
}

TEST_F(TransportWire, EveryRequestAsksForGzipAndDeflate)
{
    for (const bool bPost : {false, true}) {
        EXPECT_THAT(Sent("{}", bPost, false, "").Header("Accept-Encoding"),
                    ElementsAre("Accept-Encoding: gzip, deflate"));
    }
}

TEST_F(TransportWire, APostWithoutHeaderLineHasNoContentType)
{
    const WireRequest request = Sent("{\"t\":\"1\"}\n", true, false, "Content-Type: not/asked-for");
    EXPECT_EQ(request.Line(), "POST /vomd/x?t=1 HTTP/1.1");
    EXPECT_EQ(request.strBody, "{\"t\":\"1\"}\n");
    EXPECT_THAT(request.Header("Content-Type"), IsEmpty());
}

TEST_F(TransportWire, APostCarriesExactlyItsHeaderLine)
{
    const WireRequest request = Sent("{}", true, true, "Content-Type: application/json;charset=UTF-8");
    EXPECT_THAT(request.Header("Content-Type"), ElementsAre("Content-Type: application/json;charset=UTF-8"));
}

TEST_F(TransportWire, APostWithAnotherHeaderLineHasNoContentType)
{
    const WireRequest request = Sent("{}", true, true, "X-Station: 5");
    EXPECT_THAT(request.Header("X-Station"), ElementsAre("X-Station: 5"));
    EXPECT_THAT(request.Header("Content-Type"), IsEmpty());
}

TEST_F(TransportWire, AnEmptyHeaderLineIsNone)
{
    EXPECT_EQ(Sent("{}", true, true, "").strHead, Sent("{}", true, false, "").strHead);
}

TEST_F(TransportWire, AHeaderLineMayHoldATabAndBytesBeyondAscii)
{
    const WireRequest request = Sent("{}", true, true, "X-Station: 5\t电芯");
    EXPECT_THAT(request.Header("X-Station"), ElementsAre("X-Station: 5\t电芯"));
}

TEST_F(TransportWire, AnEmptyPostSaysSo)
{
    const WireRequest request = Sent("", true, false, "");
    EXPECT_THAT(request.Header("Content-Length"), ElementsAre("Content-Length: 0"));
}

// Successive requests use one connection.
TEST_F(TransportWire, AGetCarriesNothingOfThePostBefore)
{
    Sent("{\"t\":\"1\"}\n", true, true, "Content-Type: text/plain");
    const WireRequest request = Sent("", false, false, "");
    EXPECT_EQ(request.Line(), "GET /vomd/x?t=1 HTTP/1.1");
    EXPECT_EQ(request.nConnection, 1U);
    for (const char* szName : {"Content-Length", "Content-Type", "Transfer-Encoding", "Expect"}) {
        EXPECT_THAT(request.Header(szName), IsEmpty());
    }
}

TEST_F(TransportWire, APostCarriesNothingOfThePostBefore)
{
    Sent("a longer body", true, true, "X-Station: 5");
    const WireRequest request = Sent("short", true, false, "");
    EXPECT_EQ(request.strBody, "short");
    EXPECT_THAT(request.Header("X-Station"), IsEmpty());
    EXPECT_THAT(request.Header("Content-Length"), ElementsAre("Content-Length: 5"));
}

/// One form of request.
struct Form {
    bool bPost;
    bool bCredentials;
    std::string strBody;
    std::string strHeader;
};

// Each form is sent after two requests of every form, over one connection.
TEST_F(TransportWire, ARequestDependsOnNoneOfThoseBeforeIt)
{
    Set("CHTTPCLIENT_POST_IDLE_MS", 60'000); // on a busy machine more than half a second may pass
    const std::vector<Form> vecForms{{false, false, "", ""},
                                     {false, true, "", ""},
                                     {false, false, "", "X-Station: 5"},
                                     {true, false, "{}", ""},
                                     {true, false, "{}", "X-Station: 5"},
                                     {true, false, "{}", "Content-Type: application/json"},
                                     {true, false, std::string(3000, 'x'), "Content-Type: application/json"}};
    const auto send = [this](const Form& form) {
        return SentTo(form.bCredentials ? UrlWithCredentials() : Url(), form.strBody, form.bPost,
                      !form.strHeader.empty(), form.strHeader);
    };
    std::vector<std::string> vecHeads; // as sent by a new transport
    for (const Form& form : vecForms) {
        vecHeads.push_back(send(form).strHead);
        for (int nTime = 2; nTime <= 3; ++nTime) { // again, on the connection that it opened
            const WireRequest request = send(form);
            EXPECT_EQ(request.strHead, vecHeads.back());
            EXPECT_EQ(request.nConnection, vecHeads.size());
        }
        CHttpClientUnInit();
    }
    const std::size_t nConnection = vecForms.size() + 1;
    for (std::size_t nPair = 0; nPair < vecForms.size() * vecForms.size(); ++nPair) {
        const std::size_t nBefore = nPair / vecForms.size();
        for (const std::size_t nForm : {nBefore, nBefore, nPair % vecForms.size()}) {
            SCOPED_TRACE("pair " + std::to_string(nPair) + ", form " + std::to_string(nForm));
            const WireRequest request = send(vecForms.at(nForm));
            ASSERT_EQ(request.strHead, vecHeads.at(nForm));
            ASSERT_TRUE(request.strBody == vecForms.at(nForm).strBody);
            ASSERT_EQ(request.nConnection, nConnection);
        }
    }
}

TEST_F(TransportWire, CredentialsStayWithTheUrlThatHoldsThem)
{
    EXPECT_THAT(SentTo(UrlWithCredentials(), "", false, false, "").Header("Authorization"), SizeIs(1));
    EXPECT_THAT(Sent("", false, false, "").Header("Authorization"), IsEmpty());
}

TEST_F(TransportWire, AHeaderLineIsRecognisedInAnyCase)
{
    const WireRequest request = Sent("{}", true, true, "content-type: application/json");
    EXPECT_THAT(request.Header("Content-Type"), ElementsAre("content-type: application/json"));
}

class TransportBody : public TransportWire, public testing::WithParamInterface<std::size_t>
{
};

TEST_P(TransportBody, ArrivesByteByByteTheSame)
{
    std::string strBody(GetParam(), '\0');
    for (std::size_t nByte = 0; nByte < strBody.size(); ++nByte) {
        strBody[nByte] = static_cast<char>(nByte % 251); // 0 included; a prime, so that shifts show
    }
    const WireRequest request = Sent(strBody, true, true, "Content-Type: application/json");
    EXPECT_TRUE(request.strBody == strBody);
    EXPECT_THAT(request.Header("Expect"), IsEmpty());
    EXPECT_THAT(request.Header("Content-Length"),
                ElementsAre("Content-Length: " + std::to_string(strBody.size())));
}

// 1 kB and 1 MB are where libcurl begins to ask the server before it sends.
INSTANTIATE_TEST_SUITE_P(Bytes, TransportBody, testing::Values(1, 256, 1025, 100'000, 1'048'577, 8'000'000),
                         testing::PrintToStringParamName());
