// What the SDK says about replies that count as failures, if the transport tells no story of them.

#include "SdkFixture.h"

#include <gmock/gmock.h>

namespace
{

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;

/// A reply, and words of the line about it.
struct ReplyCause {
    const char* szName;
    std::string strBody;
    int nHttpError;
    const char* szWhy; ///< null if it is a success

    friend void PrintTo(const ReplyCause& row, std::ostream* pOut) { *pOut << row.szName; }
};

std::vector<RecordedLine> Causes()
{
    std::vector<RecordedLine> vecCauses;
    for (const RecordedLine& line : RecordedLog(2)) {
        if (line.nLevel == 2) {
            vecCauses.push_back(line);
        }
    }
    return vecCauses;
}

class CauseOfAReply : public ::testing::TestWithParam<ReplyCause>
{
};

TEST_P(CauseOfAReply, IsLoggedOnceWithTheUrl)
{
    VelCSDK::IVelClientSDk& client = *VelCSDK::SDKFactory::GetInstance();
    client.Init();
    client.SetResponseCallBack([](int, const void*, const void*, int) {});
    client.SetServerUrl("http://user:secret@host:1/");
    ClearRecordedLog();
    client.GetWhetherInCommon("X");
    RecordingTransport::Instance().Reply(GetParam().strBody, GetParam().nHttpError);
    if (GetParam().szWhy == nullptr) {
        EXPECT_THAT(Causes(), ::testing::IsEmpty());
    } else {
        EXPECT_THAT(Causes(),
                    ElementsAre(Field(&RecordedLine::strText,
                                      std::string("failed: ") + GetParam().szWhy +
                                          ": http://user:***@host:1/vomd/system/whetherInCommon.action?dxtm=X"
                                          ", type 3110, outcome " +
                                          std::to_string(GetParam().nHttpError))));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Each, CauseOfAReply,
    ::testing::Values(ReplyCause{"Yes", R"({"success":true})", 0, nullptr},
                      ReplyCause{"No", R"({"success":false,"message":"m"})", 0, "the server refused it"},
                      ReplyCause{"NoSuccess", "[]", 0, "the reply has no member \"success\""},
                      ReplyCause{"NoBody", "", 0, "the reply has no body"},
                      ReplyCause{"Html", " \n<html>", 0, "the reply is HTML or XML, not JSON"},
                      ReplyCause{"NoJson", "yes", 0, "the reply is not JSON"},
                      ReplyCause{"Blanks", std::string(1000, ' '), 0, "the reply is not JSON"},
                      ReplyCause{"Gateway", "Bad Gateway", 0, "the reply holds the words \"Bad Gateway\""},
                      ReplyCause{"FailedExchange", "", -7, "the transport reports a failure"},
                      ReplyCause{"FailedExchangeAtAGateway", "Bad Gateway", 502,
                                 "the transport reports a failure"}),
    ::testing::PrintToStringParamName());

} // namespace
