#pragma once
// "param_splitter": treats the item index of one discrete source parameter as a bit word. Each
// "case" describes a bit pattern with fixed bits and named variable fields; when the source
// changes, the first case whose fixed bits match sets its target to the value of an arithmetic
// expression over the fields (or inverts the target, "INV"). A case marked merge writes a
// change of its target back into the source: the target's item index becomes the case's one
// field, combined with the case's fixed bits.
//
//   <param_splitter param="Mode">
//     <case bit_pattern="1aa?" param="Depth" value="_a_ / 3"/>
//     <case bit_pattern="01b" param="Switch" value="_b_" merge="1"/>
//   </param_splitter>
//
// Pattern characters run from the most significant bit to bit 0: "0" and "1" are fixed bits,
// "?" is ignored, any other character names a field whose characters must stand together; in
// an expression field ch is the constant "_ch_".
//
// A faulty expression never leaves the notification: it is logged (category "parameters") and
// nothing is written. Merged source values are limited to 0..1.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wrapperlib/src/actions/IParamAction.h"

namespace Volmane::WrapperLib {

class IActionHost;
class IParamManager;
struct ActionCreateArgs;

struct BitField {
    uint64_t mFirstBit = 0;
    // Exclusive.
    uint64_t mEndBit = 0;
};

struct BitPattern {
    uint32_t mValue = 0;
    uint32_t mMask = 0;
    std::map<char, BitField> mVariables;
};

struct SplitterCase {
    // -1 (all bits) when its name did not resolve.
    uint32_t mTargetParamId = 0xFFFFFFFFu;
    std::string mValueExpression;
    BitPattern mPattern;
    bool mMerge = false;
};

class ParamSplitter : public IParamAction {
public:
    // The source the splitter writes with when it has no controller.
    static constexpr int32_t kSourceWithoutController = 11;

    // Throws CException (see the messages of ParseBitPattern and "[param_splitter] source param
    // not found", "[param_splitter] source param must be discrete: " + name, "[param_splitter]
    // unknown node '" + tag + "'", "Only 1 variable is allowed when using the `merge` attribute
    // ", "Parameter declared with attribute `merge` are required to be discrete: `" + name +
    // "`", "The value does not fit in the bit pattern").
    static std::unique_ptr<ParamSplitter> Create(const ActionCreateArgs& inArgs);
    // Throws "[param_splitter] bit_pattern is too long: " + pattern, "[param_splitter] pattern
    // for variable " + ch + " is not continguous: " + pattern.
    static BitPattern ParseBitPattern(const std::string& inPattern);

    // Registers on the source, then on the target of every merge case, in case order.
    ParamSplitter(uint32_t inSourceParamId, std::vector<SplitterCase> inCases, IParamManager* inController,
                  IActionHost* inHost);
    ~ParamSplitter() override;

    void ParamChangedNotification(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin) override;

    int32_t GetSourceId() const { return mSourceId; }
    const std::vector<SplitterCase>& GetCases() const { return mCases; }

private:
    void Split(const ParamValue& inValue);
    void Merge(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin);
    size_t ItemCount(uint32_t inParamId) const;

    uint32_t mSourceParamId;
    std::vector<SplitterCase> mCases;
    IParamManager* mController;
    IActionHost* mHost;
    // Set while the splitter writes the source during a merge (same-thread re-entry).
    std::atomic<bool> mMerging{false};
    int32_t mSourceId;
};

} // namespace Volmane::WrapperLib
