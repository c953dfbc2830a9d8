#pragma once
// A ring of samples with a write head, a fractional-delay read and a lazily cleared region:
// cells not written since the last Resize or Clear read as `fill`, so that Clear costs the
// same whatever the length (the audio thread clears on a reset).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Volmane::dsp {

template <class Sample>
class DelayLineBase {
public:
    DelayLineBase() = default;
    virtual ~DelayLineBase() = default;

    // Set-up: L cells of 0, head at 0, every cell unwritten. L must be at least 1 before the
    // first Write or Read.
    void Resize(int32_t length)
    {
        mStorage.assign(static_cast<size_t>(length > 0 ? length : 0), Sample(0));
        mData = mStorage.data();
        mLength = length;
        mWrite = 0;
        mUnwrittenBegin = 0;
        mUnwrittenEnd = length;
    }

    // Forgets the content in constant time: every cell is unwritten again.
    void Clear() noexcept
    {
        mUnwrittenEnd = mLength;
        mWrite = 0;
        mUnwrittenBegin = 0;
        mFill = Sample(0);
    }

    void Write(Sample value) noexcept
    {
        mData[mWrite] = value;
        if (mWrite == mUnwrittenBegin && mWrite < mUnwrittenEnd)
            mUnwrittenBegin = mWrite + 1;
        if (++mWrite >= mLength)
            mWrite -= mLength;
    }

    // The value delay + fraction samples behind the head (the most recent Write is 1 sample
    // behind), interpolated between the cell at write - delay (fraction 0) and the next older
    // one (fraction 1) by the 4-point, fifth-order, second-order-osculating polynomial. Any
    // integer delay wraps modulo the length.
    Sample Read(int32_t delay, Sample fraction) const noexcept
    {
        const int32_t c = mWrite - delay;
        const Sample y2 = Fetch(c - 2);
        const Sample y1 = Fetch(c - 1);
        const Sample y0 = Fetch(c);
        const Sample ym1 = Fetch(c + 1);
        const Sample x = fraction;
        const Sample c0 = y0;
        const Sample c1 = Sample(0.5) * (y1 - ym1);
        const Sample c2 = Sample(0.5) * (y1 + ym1) - y0;
        const Sample c3 = Sample(4.5) * (y1 - y0) - Sample(1.5) * (y2 - ym1);
        const Sample c4 = Sample(2.5) * (y2 - ym1) - Sample(7.5) * (y1 - y0);
        const Sample c5 = Sample(3) * (y1 - y0) + ym1 - y2;
        return ((((c5 * x + c4) * x + c3) * x + c2) * x + c1) * x + c0;
    }

    int32_t GetLength() const noexcept { return mLength; }
    int32_t GetWriteIndex() const noexcept { return mWrite; }

private:
    Sample Fetch(int32_t index) const noexcept
    {
        while (index >= mLength)
            index -= mLength;
        while (index < 0)
            index += mLength;
        if (index >= mUnwrittenBegin && index < mUnwrittenEnd)
            return mFill;
        return mData[index];
    }

    std::vector<Sample> mStorage;
    Sample* mData = nullptr;
    int32_t mLength = 0;
    int32_t mWrite = 0;
    int32_t mUnwrittenBegin = 0;
    int32_t mUnwrittenEnd = 0;
    Sample mFill = Sample(0);
};

} // namespace Volmane::dsp
