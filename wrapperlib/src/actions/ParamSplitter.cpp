#include "wrapperlib/src/actions/ParamSplitter.h"

#include <cmath>
#include <string>
#include <utility>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/math/ArithmeticExpression.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilder.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/actions/ActionSupport.h"
#include "wrapperlib/src/actions/ActionsFile.h"

namespace Volmane::WrapperLib {

namespace {

constexpr size_t kMaxPatternLength = 32;
constexpr int32_t kSourcePresetApplication = 4;
constexpr int32_t kSourceMidiAssignment = 5;
constexpr int32_t kSourceRawMidi = 6;
constexpr const char* kCreateLocation = "Volmane::WrapperLib::ParamSplitter::Create";
constexpr const char* kCaseLocation = "Volmane::WrapperLib::ParamSplitter::Create::ReadCase";

uint64_t FieldBits(uint32_t inWord, const BitField& inField)
{
    const uint64_t width = inField.mEndBit - inField.mFirstBit;
    const uint64_t mask = width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    return (uint64_t{inWord} >> inField.mFirstBit) & mask;
}

float Limit01(double inValue)
{
    if (!(inValue >= 0.0)) // negative or NaN
        return 0.f;
    return inValue > 1.0 ? 1.f : static_cast<float>(inValue);
}

} // namespace

BitPattern ParamSplitter::ParseBitPattern(const std::string& inPattern)
{
    constexpr const char* location = "Volmane::WrapperLib::ParamSplitter::ParseBitPattern";
    if (inPattern.size() > kMaxPatternLength)
        throw CException("[param_splitter] bit_pattern is too long: " + inPattern, location, __LINE__);
    BitPattern pattern;
    const size_t length = inPattern.size();
    for (size_t i = 0; i < length; ++i) {
        const char ch = inPattern[i];
        const uint64_t bit = length - 1 - i;
        const uint32_t mask = uint32_t{1} << bit;
        if (ch == '0') {
            pattern.mValue &= ~mask;
            pattern.mMask |= mask;
        } else if (ch == '1') {
            pattern.mValue |= mask;
            pattern.mMask |= mask;
        } else if (ch != '?') {
            auto [field, inserted] = pattern.mVariables.try_emplace(ch, BitField{bit, bit + 1});
            if (!inserted) {
                if (field->second.mFirstBit != bit + 1)
                    throw CException("[param_splitter] pattern for variable " + std::string(1, ch) +
                                         " is not continguous: " + inPattern,
                                     location, __LINE__);
                field->second.mFirstBit = bit;
            }
        }
    }
    return pattern;
}

std::unique_ptr<ParamSplitter> ParamSplitter::Create(const ActionCreateArgs& inArgs)
{
    const XMLUtils::Node* node = &inArgs.mNode;
    ActionsShared& shared = inArgs.mShared;
    const auto resolve = [&](const std::string& inName) {
        return inArgs.mResolver ? inArgs.mResolver(inName) : kParamNotFound;
    };
    const uint32_t source = resolve(XMLUtils::GetRequiredAttribute(shared, "param", node));
    if (source == kParamNotFound)
        throw CException("[param_splitter] source param not found", kCreateLocation, __LINE__);
    const ParamDescriptor& sourceDescriptor = inArgs.mController.GetParamDescriptor(source);
    if (!sourceDescriptor.mHasItemList)
        throw CException("[param_splitter] source param must be discrete: " + sourceDescriptor.mName, kCreateLocation,
                         __LINE__);

    std::vector<SplitterCase> cases;
    JuceVolmaneLib::DeclarativeUI::UIBuilder::ForEachExpandedChild(node, shared, [&](XMLUtils::Node* inChild) {
        const std::string tag(XMLUtils::NameOf(inChild));
        if (tag != "case")
            throw CException("[param_splitter] unknown node '" + tag + "'", kCaseLocation, __LINE__);
        SplitterCase splitCase;
        splitCase.mPattern = ParseBitPattern(XMLUtils::GetRequiredAttribute(shared, "bit_pattern", inChild));
        // A target that does not resolve keeps -1, on which writes have no effect.
        splitCase.mTargetParamId = resolve(XMLUtils::GetRequiredAttribute(shared, "param", inChild));
        splitCase.mValueExpression = XMLUtils::GetRequiredAttribute(shared, "value", inChild);
        splitCase.mMerge =
            XMLUtils::GetBoolConstantAttributeOr("merge", inChild, nullptr, false, &shared.GetDoubleConstants());
        if (splitCase.mMerge) {
            if (splitCase.mPattern.mVariables.size() != 1)
                throw CException("Only 1 variable is allowed when using the `merge` attribute ", kCaseLocation,
                                 __LINE__);
            const ParamDescriptor& target = inArgs.mController.GetParamDescriptor(splitCase.mTargetParamId);
            if (!target.mHasItemList)
                throw CException("Parameter declared with attribute `merge` are required to be discrete: `" +
                                     target.mName + "`",
                                 kCaseLocation, __LINE__);
            const BitField& field = splitCase.mPattern.mVariables.begin()->second;
            const uint64_t width = field.mEndBit - field.mFirstBit;
            if (static_cast<double>(target.GetItemCount()) > std::ldexp(1.0, static_cast<int>(width)))
                throw CException("The value does not fit in the bit pattern", kCaseLocation, __LINE__);
        }
        cases.push_back(std::move(splitCase));
    });
    return std::make_unique<ParamSplitter>(source, std::move(cases), &inArgs.mController, inArgs.mHost);
}

ParamSplitter::ParamSplitter(uint32_t inSourceParamId, std::vector<SplitterCase> inCases, IParamManager* inController,
                             IActionHost* inHost)
    : mSourceParamId(inSourceParamId),
      mCases(std::move(inCases)),
      mController(inController),
      mHost(inHost),
      mSourceId(inController != nullptr ? inController->NextChangeSource() : kSourceWithoutController)
{
    if (mController == nullptr)
        return;
    mController->AddParamAction(mSourceParamId, this);
    for (const SplitterCase& splitCase : mCases)
        if (splitCase.mMerge)
            mController->AddParamAction(splitCase.mTargetParamId, this);
}

ParamSplitter::~ParamSplitter() = default;

size_t ParamSplitter::ItemCount(uint32_t inParamId) const
{
    return mController->GetParamDescriptor(inParamId).GetItemCount();
}

void ParamSplitter::ParamChangedNotification(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin)
{
    if (inOrigin == mSourceId || inOrigin == kSourceRawMidi || mMerging.load() || mController == nullptr)
        return;
    if (inParamId == mSourceParamId)
        Split(inValue);
    else
        Merge(inParamId, inValue, inOrigin);
}

void ParamSplitter::Split(const ParamValue& inValue)
{
    if (!inValue.IsFloat())
        return;
    const uint32_t word = ItemIndexOf(inValue.GetFloat(), ItemCount(mSourceParamId));
    for (const SplitterCase& splitCase : mCases) {
        if ((word & splitCase.mPattern.mMask) != splitCase.mPattern.mValue)
            continue;
        float result = 0.f;
        if (splitCase.mValueExpression == "INV") {
            result = 1.f - CurrentFloatValue(*mController, mHost, splitCase.mTargetParamId);
        } else {
            ArithmeticExpression::NumericConstants fields;
            for (const auto& [ch, field] : splitCase.mPattern.mVariables)
                fields[std::string("_") + ch + "_"] = static_cast<double>(FieldBits(word, field));
            double value = 0.0;
            try {
                value = ArithmeticExpression::Evaluate(splitCase.mValueExpression, fields);
            } catch (const std::exception& e) {
                // A faulty expression of the actions file must not break the edit that changed
                // the source; the target is left as it is.
                VLOG("parameters", LOG_ERROR,
                     "[param_splitter] cannot compute the value of parameter "
                         << splitCase.mTargetParamId << " from \"" << splitCase.mValueExpression << "\": " << e.what());
                return;
            }
            const size_t targetItems = ItemCount(splitCase.mTargetParamId);
            if (mController->GetParamDescriptor(splitCase.mTargetParamId).mHasItemList)
                value = targetItems > 1 ? std::trunc(value) / static_cast<double>(targetItems - 1) : 0.0;
            result = Limit01(value);
        }
        if (!(result >= 0.f))
            result = 0.f;
        mController->SetParamValue(mSourceId, splitCase.mTargetParamId, ParamValue(result));
        return;
    }
}

void ParamSplitter::Merge(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin)
{
    // A preset's values and MIDI-assigned values of targets do not rewrite the source.
    if (inOrigin == kSourcePresetApplication || inOrigin == kSourceMidiAssignment || !inValue.IsFloat())
        return;
    for (const SplitterCase& splitCase : mCases) {
        if (splitCase.mTargetParamId != inParamId)
            continue;
        const uint32_t item = ItemIndexOf(inValue.GetFloat(), ItemCount(inParamId));
        uint32_t word = splitCase.mPattern.mValue;
        for (const auto& [ch, field] : splitCase.mPattern.mVariables) {
            for (uint64_t k = 0; field.mFirstBit + k < field.mEndBit && field.mFirstBit + k < 32; ++k) {
                const uint32_t bit = uint32_t{1} << (field.mFirstBit + k);
                if (k < 32 && ((item >> k) & 1u) != 0)
                    word |= bit;
                else
                    word &= ~bit;
            }
        }
        const size_t sourceItems = ItemCount(mSourceParamId);
        // Fixed bits can place the word beyond the source's items: the value stays a position.
        const float value =
            sourceItems > 1 ? Limit01(static_cast<double>(word) / static_cast<double>(sourceItems - 1)) : 0.f;
        mMerging.store(true);
        mController->SetParamValue(mSourceId, mSourceParamId, ParamValue(value));
        mMerging.store(false);
        return;
    }
}

} // namespace Volmane::WrapperLib
