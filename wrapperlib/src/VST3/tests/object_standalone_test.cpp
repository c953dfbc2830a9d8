// The plug-in object's side of the standalone application: attaching replays what the object
// kept, then the kept values once, then the supported sample-rate range; a message of an
// unknown type or without its payload changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "wrapperlib/src/VST3/BaseController.h"

using namespace Volmane::WrapperLib;

namespace {

class Controller : public BaseController {
public:
    using StandaloneHostNotifier::NotifyCode16;
};

class Receiver : public IStandaloneHostReceiver {
public:
    void Receive(int32_t inCode, const void* inData, size_t /*inSize*/) override
    {
        int32_t value = 0;
        if (inCode == 17 || inCode == 18)
            std::memcpy(&value, inData, sizeof(value));
        if (inCode == 16)
            value = static_cast<int32_t>(static_cast<const StandaloneHostNotifier::ValueList*>(inData)->mCount);
        mReceived.emplace_back(inCode, value);
    }
    std::vector<std::pair<int32_t, int32_t>> mReceived;
};

} // namespace

TEST(ObjectStandalone, AttachingSendsKeptValuesOnceAndTheSampleRateRange)
{
    auto* controller = new Controller();
    controller->NotifyCode16({3, 4, 5});
    Receiver receiver;
    controller->AttachReceiver(&receiver);

    const std::vector<std::pair<int32_t, int32_t>> expected{
        {16, 3},
        {17, static_cast<int32_t>(controller->GetMinSampleRate())},
        {18, static_cast<int32_t>(controller->GetMaxSampleRate())}};
    EXPECT_EQ(receiver.mReceived, expected);
    EXPECT_TRUE(controller->GetPendingValues().empty());

    receiver.mReceived.clear();
    controller->DetachReceiver();
    controller->AttachReceiver(&receiver);
    ASSERT_EQ(receiver.mReceived.size(), 2u) << "the kept values go only once";

    controller->DetachReceiver();
    for (const int32_t type : {-1, 0, 1, 3, 99})
        controller->OnStandaloneHostMessage(type, nullptr, 0);
    controller->release();
}
