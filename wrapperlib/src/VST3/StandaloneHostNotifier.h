#pragma once
// Notifications towards the maker's standalone application when it hosts the plug-in: each one
// goes at once to the receiver the application attached; while none is attached, the latest of
// each kind is kept and replayed when a receiver attaches. In every other host no receiver
// ever attaches and the notifications only keep the latest value per kind.
//
// Codes and payloads (the receiver derives a payload's length from its code, except on the
// generic path of codes 0, 5, 6, 7 and 8, which passes the size):
//   0 none; 1, 2 a text (only their empty form is kept without a receiver); 3 a 16-byte record
//   (receiver only); 4 one byte (bool); 5, 6 a text with its terminating zero; 7 none; 8 two
//   bytes; 9 a 32-bit float; 10 a signed 32-bit value; 11 the caller's data (receiver only);
//   12, 14 one byte; 13 {count, pointer to count 512-byte records}; 16 {count, pointer to count
//   32-bit values}; 17, 18 the minimum and maximum supported sample rate (signed 32-bit).
//
// Message thread only; no lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <tsl/robin_map.h>

namespace Volmane::WrapperLib {

// The standalone application's side.
class IStandaloneHostReceiver {
public:
    virtual ~IStandaloneHostReceiver() = default;
    // inData is null for a notification without payload; inSize is given on the generic path
    // only (0 elsewhere).
    virtual void Receive(int32_t inCode, const void* inData, size_t inSize) = 0;
};

class IStandaloneHostNotifier {
public:
    virtual ~IStandaloneHostNotifier() = default;
    virtual void AttachReceiver(IStandaloneHostReceiver* inReceiver) = 0;
    virtual void DetachReceiver() = 0;
};

class StandaloneHostNotifier : public IStandaloneHostNotifier {
public:
    using Record512 = std::array<uint8_t, 512>;
    // The payload of code 3.
    struct Record16 {
        const void* mPointer = nullptr;
        uint64_t mValue = 0;
    };
    // The payloads of codes 13 and 16.
    struct RecordList {
        uint64_t mCount = 0;
        const Record512* mRecords = nullptr;
    };
    struct ValueList {
        uint64_t mCount = 0;
        const int32_t* mValues = nullptr;
    };

    StandaloneHostNotifier();
    ~StandaloneHostNotifier() override;

    // The generic path: to the receiver, or kept (a copy of the bytes) as the code's payload.
    void Notify(int32_t inCode, const void* inData, size_t inSize);

    // One operation per code.
    void NotifyCode0() { Notify(0, nullptr, 0); }
    void NotifyCode1(const std::string& inText) { NotifyReceiverText(1, inText); }
    void NotifyCode2(const std::string& inText) { NotifyReceiverText(2, inText); }
    void NotifyCode4(bool inValue) { NotifyValue(4, static_cast<uint8_t>(inValue ? 1 : 0)); }
    void NotifyCode5(const std::string& inText) { NotifyText(5, inText); }
    void NotifyCode6(const std::string& inText) { NotifyText(6, inText); }
    void NotifyCode7() { Notify(7, nullptr, 0); }
    void NotifyCode8(uint8_t inFirst, uint8_t inSecond);
    void NotifyCode3(const Record16& inRecord);
    void NotifyCode9(float inValue) { NotifyValue(9, inValue); }
    void NotifyCode10(int32_t inValue) { NotifyValue(10, inValue); }
    void NotifyCode12(uint8_t inValue) { NotifyValue(12, inValue); }
    void NotifyCode11(const void* inData, size_t inSize);
    void NotifyCode14(uint8_t inValue) { NotifyValue(14, inValue); }
    void NotifyCode13(const std::vector<Record512>& inRecords);
    void NotifyCode16(const std::vector<int32_t>& inValues);
    // Codes 17 then 18.
    void NotifySampleRateRange(int32_t inMinimum, int32_t inMaximum);

    // Replays every kept notification (then forgets them) and the kept 512-byte records.
    void AttachReceiver(IStandaloneHostReceiver* inReceiver) override;
    void DetachReceiver() override;

    IStandaloneHostReceiver* GetReceiver() const { return mReceiver; }
    // What is kept (tests, and the plug-in object's own replay of code 16).
    const tsl::robin_map<int32_t, std::vector<uint8_t>>& GetPending() const { return mPending; }
    const std::vector<Record512>& GetPendingRecords() const { return mPendingRecords; }
    const std::vector<int32_t>& GetPendingValues() const { return mPendingValues; }

protected:
    void ClearPendingValues() { mPendingValues.clear(); }

private:
    template <class T>
    void NotifyValue(int32_t inCode, const T& inValue)
    {
        if (mReceiver != nullptr)
            mReceiver->Receive(inCode, &inValue, 0);
        else
            Keep(inCode, &inValue, sizeof(T));
    }
    void NotifyText(int32_t inCode, const std::string& inText);
    void NotifyReceiverText(int32_t inCode, const std::string& inText);
    void Keep(int32_t inCode, const void* inData, size_t inSize);

    tsl::robin_map<int32_t, std::vector<uint8_t>> mPending;
    std::vector<Record512> mPendingRecords;
    std::vector<int32_t> mPendingValues;
    IStandaloneHostReceiver* mReceiver = nullptr;
};

} // namespace Volmane::WrapperLib
