#include "wrapperlib/src/VST3/StandaloneHostNotifier.h"

#include <cstring>

namespace Volmane::WrapperLib {

StandaloneHostNotifier::StandaloneHostNotifier() : mPending(8)
{
    mPending.max_load_factor(1.0f);
}

StandaloneHostNotifier::~StandaloneHostNotifier() = default;

void StandaloneHostNotifier::Keep(int32_t inCode, const void* inData, size_t inSize)
{
    std::vector<uint8_t> bytes;
    if (inData != nullptr && inSize > 0) {
        const auto* first = static_cast<const uint8_t*>(inData);
        bytes.assign(first, first + inSize);
    }
    mPending[inCode] = std::move(bytes);
}

void StandaloneHostNotifier::Notify(int32_t inCode, const void* inData, size_t inSize)
{
    if (mReceiver != nullptr) {
        mReceiver->Receive(inCode, inData, inSize);
        return;
    }
    Keep(inCode, inData, inSize);
}

void StandaloneHostNotifier::NotifyText(int32_t inCode, const std::string& inText)
{
    if (inText.empty())
        Notify(inCode, nullptr, 0);
    else
        Notify(inCode, inText.c_str(), inText.size() + 1);
}

void StandaloneHostNotifier::NotifyReceiverText(int32_t inCode, const std::string& inText)
{
    if (mReceiver != nullptr) {
        mReceiver->Receive(inCode, inText.empty() ? nullptr : inText.c_str(), 0);
        return;
    }
    // Without a receiver only the empty form is kept: a text is only worth something live.
    if (inText.empty())
        Notify(inCode, nullptr, 0);
}

void StandaloneHostNotifier::NotifyCode8(uint8_t inFirst, uint8_t inSecond)
{
    const uint8_t bytes[2] = {inFirst, inSecond};
    Notify(8, bytes, sizeof(bytes));
}

void StandaloneHostNotifier::NotifyCode3(const Record16& inRecord)
{
    if (mReceiver != nullptr)
        mReceiver->Receive(3, &inRecord, 0);
}

void StandaloneHostNotifier::NotifyCode11(const void* inData, size_t inSize)
{
    if (mReceiver != nullptr)
        mReceiver->Receive(11, inData, inSize);
}

void StandaloneHostNotifier::NotifyCode13(const std::vector<Record512>& inRecords)
{
    if (mReceiver != nullptr) {
        const RecordList list{inRecords.size(), inRecords.data()};
        mReceiver->Receive(13, &list, 0);
        return;
    }
    if (&inRecords != &mPendingRecords)
        mPendingRecords = inRecords;
}

void StandaloneHostNotifier::NotifyCode16(const std::vector<int32_t>& inValues)
{
    if (mReceiver != nullptr) {
        const ValueList list{inValues.size(), inValues.data()};
        mReceiver->Receive(16, &list, 0);
        return;
    }
    if (&inValues != &mPendingValues)
        mPendingValues = inValues;
}

void StandaloneHostNotifier::NotifySampleRateRange(int32_t inMinimum, int32_t inMaximum)
{
    NotifyValue(17, inMinimum);
    NotifyValue(18, inMaximum);
}

void StandaloneHostNotifier::AttachReceiver(IStandaloneHostReceiver* inReceiver)
{
    mReceiver = inReceiver;
    if (mReceiver == nullptr)
        return;
    for (const auto& [code, payload] : mPending)
        mReceiver->Receive(code, payload.empty() ? nullptr : payload.data(), 0);
    mPending.clear();
    if (!mPendingRecords.empty()) {
        const RecordList list{mPendingRecords.size(), mPendingRecords.data()};
        mReceiver->Receive(13, &list, 0);
        mPendingRecords.clear();
    }
}

void StandaloneHostNotifier::DetachReceiver()
{
    mReceiver = nullptr;
}

} // namespace Volmane::WrapperLib
