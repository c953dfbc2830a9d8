#pragma once
// Reading the generated product description in tests and benchmarks. The reading goes around
// the once-per-path cache of MultiThreadLoader, so that every reading fills the tables it is
// given; the tables and processor descriptors are the caller's own, not the process-wide ones.
#include <memory>
#include <string>

#include "wrapperlib/src/VolmaneProcessor/ContentLoader.h"

namespace halvernv_test {

inline const char* const kDescriptionPath = HALVERNV_DESCRIPTION_PATH;
inline constexpr int32_t kSlot = Volmane::WrapperLib::kMainInstrumentKey;

class ProductReading {
public:
    ProductReading() : mLoader(kSlot, true, {}, mArray, mProcessors) {}

    // 1 read, 2 failed.
    int32_t Read(const std::string& inPath = kDescriptionPath) { return mLoader.ReadFrom(inPath); }

    Volmane::WrapperLib::InstrumentParamDesc& Table() { return mArray.GetSlot(kSlot); }
    Volmane::WrapperLib::InstrumentParamDescArray& Array() { return mArray; }
    Volmane::WrapperLib::ProcessorDescriptors& Processors() { return mProcessors; }

private:
    class DirectLoader : public Volmane::WrapperLib::ContentLoader {
    public:
        using ContentLoader::ContentLoader;
        int32_t ReadFrom(const std::string& inPath)
        {
            mPath = inPath;
            return ReadContent(nullptr);
        }
    };

    Volmane::WrapperLib::InstrumentParamDescArray mArray;
    Volmane::WrapperLib::ProcessorDescriptors mProcessors;
    DirectLoader mLoader;
};

} // namespace halvernv_test
