// The notifications towards the maker's standalone application: straight to an attached
// receiver, otherwise the latest of each kind kept and replayed when one attaches.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "wrapperlib/src/VST3/StandaloneHostNotifier.h"

using namespace Volmane::WrapperLib;

namespace {

class Receiver : public IStandaloneHostReceiver {
public:
    void Receive(int32_t inCode, const void* inData, size_t inSize) override
    {
        mCodes.push_back(inCode);
        std::vector<uint8_t>& bytes = mPayloads[inCode];
        bytes.clear();
        if (inCode == 5 || inCode == 6) {
            if (inData)
                bytes.assign(static_cast<const uint8_t*>(inData), static_cast<const uint8_t*>(inData) + std::strlen(static_cast<const char*>(inData)));
        } else if (inCode == 10 || inCode == 17 || inCode == 18) {
            bytes.assign(static_cast<const uint8_t*>(inData), static_cast<const uint8_t*>(inData) + 4);
        } else if (inCode == 13) {
            mRecords = static_cast<const StandaloneHostNotifier::RecordList*>(inData)->mCount;
        }
        mSizes[inCode] = inSize;
    }
    int32_t Value(int32_t inCode) const
    {
        int32_t value = 0;
        std::memcpy(&value, mPayloads.at(inCode).data(), 4);
        return value;
    }
    std::vector<int32_t> mCodes;
    std::map<int32_t, std::vector<uint8_t>> mPayloads;
    std::map<int32_t, size_t> mSizes;
    uint64_t mRecords = 0;
};

} // namespace

TEST(StandaloneHostNotifier, KeepsTheLatestOfEachKindAndReplaysItOnAttach)
{
    StandaloneHostNotifier notifier;
    notifier.NotifyCode10(1);
    notifier.NotifyCode10(7); // the latest wins
    notifier.NotifyCode5("preset");
    notifier.NotifyCode1("live only"); // a text worth something only live: not kept
    notifier.NotifyCode3({nullptr, 3});  // receiver only
    notifier.NotifySampleRateRange(44100, 192000);
    notifier.NotifyCode13(std::vector<StandaloneHostNotifier::Record512>(3));
    EXPECT_EQ(notifier.GetPending().size(), 4u);
    EXPECT_EQ(notifier.GetPending().count(1), 0u);
    EXPECT_EQ(notifier.GetPendingRecords().size(), 3u);

    Receiver receiver;
    notifier.AttachReceiver(&receiver);
    EXPECT_EQ(receiver.mCodes.size(), 5u);
    EXPECT_EQ(receiver.Value(10), 7);
    EXPECT_EQ(receiver.Value(17), 44100);
    EXPECT_EQ(receiver.Value(18), 192000);
    EXPECT_EQ(std::string(receiver.mPayloads[5].begin(), receiver.mPayloads[5].end()), "preset");
    EXPECT_EQ(receiver.mRecords, 3u);
    EXPECT_TRUE(notifier.GetPending().empty());
    EXPECT_TRUE(notifier.GetPendingRecords().empty());

    // Attached, everything goes straight through; the generic path passes its size.
    notifier.NotifyCode10(9);
    EXPECT_EQ(receiver.Value(10), 9);
    notifier.NotifyCode8(1, 2);
    EXPECT_EQ(receiver.mSizes[8], 2u);
    EXPECT_TRUE(notifier.GetPending().empty());

    notifier.DetachReceiver();
    notifier.NotifyCode10(11);
    EXPECT_EQ(receiver.Value(10), 9);
    EXPECT_EQ(notifier.GetPending().count(10), 1u);
}
