#include "platform/text/LogWords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

using ::testing::HasSubstr;
using ::testing::Not;

/// A text, and the same without passwords.
struct Hidden {
    const char* szName;
    std::string strText;
    std::string strWithout;

    friend void PrintTo(const Hidden& row, std::ostream* pOut) { *pOut << row.szName; }
};

class PasswordOfAUrl : public ::testing::TestWithParam<Hidden>
{
};

TEST_P(PasswordOfAUrl, IsReplaced)
{
    EXPECT_EQ(WithoutPassword(GetParam().strText), GetParam().strWithout);
}

INSTANTIATE_TEST_SUITE_P(
    Each, PasswordOfAUrl,
    ::testing::Values(Hidden{"OfAServer", "http://user:secret@host:80/path", "http://user:***@host:80/path"},
                      Hidden{"OfAProxyWithoutScheme", "user:secret@host:3128", "user:***@host:3128"},
                      Hidden{"ThatIsEmpty", "http://user:@host/", "http://user:***@host/"},
                      Hidden{"WithAnAtSign", "http://user:se@cret@host/", "http://user:***@host/"},
                      Hidden{"WithAColon", "http://user:se:cret@host/", "http://user:***@host/"},
                      Hidden{"WithASlash", "http://user:se/cret@host/", "http://user:***@host/"},
                      Hidden{"WithAQuestionMark", "http://user:se?cret@host/", "http://user:***@host/"},
                      Hidden{"WithASpace", "http://user:se cret@host/", "http://user:***@host/"},
                      Hidden{"BeforeAnAddress", "http://user:secret@[::1]:80/", "http://user:***@[::1]:80/"},
                      Hidden{"BeforeAnotherAtSign", "http://user:secret@host/path?mail=a@b",
                             "http://user:***@host/path?mail=a@b"},
                      Hidden{"NotAUserAlone", "http://user@host/", "http://user@host/"},
                      Hidden{"NotAPort", "http://host:80/path?mail=a@b", "http://host:80/path?mail=a@b"},
                      Hidden{"NotAnAddress", "http://[fe80::1]:80/path?mail=a@b",
                             "http://[fe80::1]:80/path?mail=a@b"},
                      Hidden{"NotWithoutAUser", "http://host/path:x@y", "http://host/path:x@y"},
                      Hidden{"OfNothing", "", ""}),
    ::testing::PrintToStringParamName());

TEST(PasswordsOfATextTest, AreReplacedInEachUrl)
{
    EXPECT_EQ(WithoutPasswords("see http://a:secret@b/ and \"https://c:secret@d\", not e:f@g"),
              "see http://a:***@b/ and \"https://c:***@d\", not e:f@g");
    EXPECT_EQ(WithoutPasswords("none"), "none");
}

TEST(BeginningOfABody, IsInQuotesAndEscaped)
{
    EXPECT_EQ(BeginningOf("<html>\n\x1b[31m\xff", "report"), "\"<html>\\n\\x1b[31m\\xff\"");
    EXPECT_EQ(BeginningOf("", "report"), "");
}

TEST(BeginningOfABody, IsAllOfAShortOneAndCutFromALongOne)
{
    const std::string strShort(SHOWN_BYTES, 'a');
    EXPECT_EQ(BeginningOf(strShort, ""), '"' + strShort + '"');
    EXPECT_EQ(BeginningOf(strShort + 'b', ""), '"' + strShort + "\" and more");
}

TEST(BeginningOfABody, IsNotCutWithinACharacter)
{
    const std::string strText = std::string(SHOWN_BYTES - 1, 'a') + "\xe6\xb5\x8b";
    EXPECT_EQ(BeginningOf(strText, ""), '"' + std::string(SHOWN_BYTES - 1, 'a') + "\" and more");
    const std::string strInvalid(SHOWN_BYTES + 1, '\x80'); // no character begins anywhere
    constexpr std::size_t MOST_LEFT_OUT = 8; // the longest character has four bytes; it is cut twice
    const std::string strEscape = "\\x80";
    EXPECT_GE(BeginningOf(strInvalid, "").size(),
              std::string("\"\" and more").size() + (SHOWN_BYTES - MOST_LEFT_OUT) * strEscape.size());
    EXPECT_THAT(BeginningOf(strInvalid, ""), HasSubstr(strEscape));
}

TEST(BeginningOfABody, ShowsNoPasswordThatTheServerRepeats)
{
    EXPECT_EQ(BeginningOf("no page http://user:secret@host/x", ""), "\"no page http://user:***@host/x\"");
    const std::string strUrl = "http://user:" + std::string(SHOWN_BYTES, 's') + "@host/";
    EXPECT_THAT(BeginningOf(strUrl, ""), Not(HasSubstr("sss")));
}

TEST(BeginningOfABody, ShowsNothingOfTheReport)
{
    const std::string strLong = R"([{"barcode":"A1","capacity":"3.21"}])";
    EXPECT_EQ(BeginningOf("bad: " + strLong, strLong), "(it repeats the report)");
    EXPECT_EQ(BeginningOf("bad: " + strLong.substr(3, 24), strLong), "(it repeats the report)");
    EXPECT_EQ(BeginningOf(R"(bad: {"a":"b"})", R"({"a":"b"})"), "(it repeats the report)");
    const std::string strReport(24, 'r'); // a shorter one counts only as a whole
    EXPECT_EQ(BeginningOf("bad: " + strReport + " and so on", strReport), "(it repeats the report)");
    EXPECT_EQ(BeginningOf(strReport + " and so on", strReport), "(it repeats the report)");
    EXPECT_EQ(BeginningOf("bad: " + strReport, strReport), "(it repeats the report)");
    EXPECT_EQ(BeginningOf("bad: [1]", "[1]"), "(it repeats the report)");
    EXPECT_EQ(BeginningOf("{}", "{}"), "\"{}\"");
    EXPECT_EQ(BeginningOf("bad", strLong), "\"bad\"");
}

} // namespace
