#include "WirePrinter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class WirePrinting : public testing::Test
{
protected:
    void Take(EKtsTrace ePart, std::string_view strBytes, const void* pExchange)
    {
        m_printer.Take(ePart, strBytes, pExchange);
    }
    void Take(EKtsTrace ePart, std::string_view strBytes) { Take(ePart, strBytes, &m_strPrinted); }

    std::string m_strPrinted;
    WirePrinter m_printer{[this](const std::string& strLines) { m_strPrinted += strLines; }};
};

} // namespace

TEST_F(WirePrinting, MarksEachLineByItsDirection)
{
    Take(EKtsTrace::Remark, "Trying 127.0.0.1:80...\n");
    Take(EKtsTrace::RequestHeader, "POST /x HTTP/1.1\r\nHost: lab\r\n\r\n");
    Take(EKtsTrace::RequestBody, "[{}]");
    Take(EKtsTrace::ReplyHeader, "HTTP/1.1 200 OK\r\n");
    Take(EKtsTrace::ReplyHeader, "\r\n");
    Take(EKtsTrace::ReplyBody, "{\n\n}");
    Take(EKtsTrace::End, "it went well");
    EXPECT_EQ(m_strPrinted, "* Trying 127.0.0.1:80...\n"
                            "> POST /x HTTP/1.1\n> Host: lab\n>\n> [{}]\n"
                            "< HTTP/1.1 200 OK\n<\n< {\n<\n< }\n"
                            "* it went well\n");
}

TEST_F(WirePrinting, PutsThePiecesOfALineTogether)
{
    Take(EKtsTrace::RequestBody, "[1,");
    Take(EKtsTrace::RequestBody, "2]");
    EXPECT_EQ(m_strPrinted, "");
    Take(EKtsTrace::ReplyHeader, "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(m_strPrinted, "> [1,2]\n< HTTP/1.1 200 OK\n");
}

TEST_F(WirePrinting, LeavesPasswordsOut)
{
    Take(EKtsTrace::RequestHeader, "GET http://user:SECRET@lab/ HTTP/1.1\r\nAuthorization: Basic SECRET\r\n"
                                   "PROXY-authorization:SECRET\r\nReferer: http://a:SECRET@b/\r\n\r\n");
    Take(EKtsTrace::Remark, "Uses proxy env variable http_proxy == 'user:SECRET@proxy:1'\n");
    Take(EKtsTrace::Remark, "Uses proxy env variable all_proxy == 'http://u:SECRET@proxy:1'\n");
    Take(EKtsTrace::Remark, "Uses proxy env variable http://u:SECRET@proxy:1\n");
    Take(EKtsTrace::Remark, "no way to http://u:SECRET@lab/\n");
    Take(EKtsTrace::ReplyHeader, "Location: https://u:SECRET@lab/\r\n");
    EXPECT_EQ(m_strPrinted,
              "> GET http://user:***@lab/ HTTP/1.1\n> Authorization: ***\n> PROXY-authorization: ***\n"
              "> Referer: http://a:***@b/\n>\n"
              "* Uses proxy env variable http_proxy == 'user:***@proxy:1'\n"
              "* Uses proxy env variable all_proxy == 'http://u:***@proxy:1'\n"
              "* Uses proxy env variable http://u:***@proxy:1\n"
              "* no way to http://u:***@lab/\n< Location: https://u:***@lab/\n");
}

TEST_F(WirePrinting, LeavesAPasswordOutThatComesInPieces)
{
    Take(EKtsTrace::RequestHeader, "GET / HTTP/1.1\r\nAuthorization: Basic SEC");
    Take(EKtsTrace::Remark, "the connection is slow\n");
    Take(EKtsTrace::RequestHeader, "RET\r\n\r\n");
    Take(EKtsTrace::RequestHeader, "Authorization: Basic SEC");
    Take(EKtsTrace::End, "cancelled");
    EXPECT_EQ(m_strPrinted, "> GET / HTTP/1.1\n* the connection is slow\n> Authorization: ***\n>\n"
                            "> Authorization: ***\n* cancelled\n");
}

TEST_F(WirePrinting, EscapesWhatATerminalWouldObey)
{
    Take(EKtsTrace::ReplyHeader, "X-Evil: \x1b[2J\r\n");
    Take(EKtsTrace::ReplyBody, "\x1b]0;title\a\xff");
    Take(EKtsTrace::End, "\x1b[31m");
    EXPECT_EQ(m_strPrinted, "< X-Evil: \\x1b[2J\n< \\x1b]0;title\\x07\\xff\n* \\x1b[31m\n");
}

TEST_F(WirePrinting, DoesNotMixExchanges)
{
    const int nOne = 1;
    const int nTwo = 2;
    Take(EKtsTrace::RequestHeader, "GET /one\r\n", &nOne);
    Take(EKtsTrace::RequestHeader, "GET /two\r\n", &nTwo);
    Take(EKtsTrace::End, "two", &nTwo);
    Take(EKtsTrace::RequestHeader, "GET /three\r\n", &nTwo); // at the same address as another one
    EXPECT_EQ(m_strPrinted, "> GET /one\n");
    Take(EKtsTrace::End, "one", &nOne);
    EXPECT_EQ(m_strPrinted, "> GET /one\n* one\n> GET /two\n* two\n> GET /three\n");
    Take(EKtsTrace::End, "three", &nTwo);
    EXPECT_EQ(m_strPrinted, "> GET /one\n* one\n> GET /two\n* two\n> GET /three\n* three\n");
}

TEST_F(WirePrinting, PrintsNoLineForAPartWithoutBytes)
{
    Take(EKtsTrace::Remark, "");
    Take(EKtsTrace::RequestBody, "");
    Take(EKtsTrace::ReplyBody, "");
    Take(EKtsTrace::End, "");
    EXPECT_EQ(m_strPrinted, "");
}
