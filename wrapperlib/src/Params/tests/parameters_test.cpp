#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/LogCapture.h"
#include "wrapperlib/src/Params/IParamListener.h"
#include "wrapperlib/src/Params/ParamIds.h"
#include "wrapperlib/src/Params/VstParam.h"

using namespace Volmane::WrapperLib;
namespace Vst = Steinberg::Vst;

namespace {

class Recorder : public IParamListener {
public:
    void ParamChangedNotification(uint32_t inId, const ParamValue& inValue, int32_t inOrigin) override
    {
        mIds.push_back(inId);
        mValues.push_back(inValue);
        mOrigins.push_back(inOrigin);
    }
    std::vector<uint32_t> mIds;
    std::vector<ParamValue> mValues;
    std::vector<int32_t> mOrigins;
};

ParamDescriptor Continuous(float inMin, float inMax, const std::string& inUnit)
{
    ParamDescriptor d;
    d.mName = "Filter_Cutoff";
    d.mDisplayName = "Filter Cutoff";
    d.mShortDisplayName = "Cutoff";
    d.mUnit = inUnit;
    d.mMapping.mMin = inMin;
    d.mMapping.mMax = inMax;
    d.mDefaultValue.SetFloat(0.25f);
    return d;
}

ParamDescriptor List(const ItemList& inItems)
{
    ParamDescriptor d;
    d.mName = "Wave";
    d.mDisplayName = "Waveform";
    d.mHasItemList = true;
    d.mItemList = &inItems;
    d.mDefaultValue.SetFloat(0.f);
    d.mVstFlags = eVstCanAutomate | eVstMidiCCHelper;
    return d;
}

std::string Text(const VstParam& inParam, double inNormalised)
{
    Vst::String128 text;
    inParam.toString(inNormalised, text);
    return FromString128(text);
}

} // namespace

TEST(Parameters, SetValueStoresMarksAndNotifies)
{
    ParameterNotifier notifier;
    Recorder recorder;
    InternalParam param(kInternalParamBit | 7, Continuous(0.f, 1.f, ""), &notifier);
    notifier.AddListener(param.GetId(), &recorder);
    EXPECT_EQ(param.GetValue().GetFloat(), 0.25f);
    EXPECT_FALSE(param.HasChanged());

    param.SetValue(ParamValue(0.25f), 3, false); // same value, not asked to notify
    EXPECT_FALSE(param.HasChanged());
    EXPECT_TRUE(recorder.mIds.empty());
    param.SetValue(ParamValue(0.5f), 3, false);
    EXPECT_TRUE(param.HasChanged());
    EXPECT_TRUE(recorder.mIds.empty());
    param.ClearChanged();
    param.SetValue(ParamValue(0.5f), 4, true); // asked: told even without a change
    ASSERT_EQ(recorder.mIds.size(), 1u);
    EXPECT_EQ(recorder.mOrigins[0], 4);
    EXPECT_FALSE(param.HasChanged());

    param.SetNotificationMode(BaseParameter::eNotifyOnChange);
    param.SetValue(ParamValue(0.5f), 5, false);
    EXPECT_EQ(recorder.mIds.size(), 1u);
    param.SetValue(ParamValue(0.75f), 5, false);
    ASSERT_EQ(recorder.mIds.size(), 2u);
    EXPECT_EQ(recorder.mValues[1], ParamValue(0.75f));

    param.SetValueSilently(ParamValue(0.125f));
    EXPECT_EQ(recorder.mIds.size(), 2u);
    EXPECT_EQ(param.GetValue().GetFloat(), 0.125f);
}

TEST(Parameters, DataDefaultsAreKept)
{
    ParamDescriptor d = Continuous(0.f, 1.f, "");
    const uint8_t bytes[] = {9, 8, 7};
    d.mDefaultValue.SetData(bytes, 3);
    const InternalParam param(kInternalParamBit, d, nullptr);
    EXPECT_EQ(param.GetValue(), ParamValue(bytes, 3));
    EXPECT_EQ(param.GetDefault(), 0.f);
}

TEST(Parameters, ItemIndexOfAListValue)
{
    ItemList items;
    items.mItems = {"Sine", "Triangle", "Square", "Saw"};
    const InternalParam param(kInternalParamBit, List(items), nullptr);
    EXPECT_TRUE(param.IsDiscrete());
    EXPECT_EQ(param.GetItemCount(), 4u);
    const std::pair<float, uint32_t> cases[] = {{0.f, 0}, {0.2499f, 0}, {0.25f, 1}, {1.f / 3.f, 1},
                                                {2.f / 3.f, 2}, {1.f, 3}, {-1.f, 0}, {7.f, 3}};
    for (const auto& [value, index] : cases)
        EXPECT_EQ(param.GetItemIndex(value), index) << value;
}

TEST(Parameters, HostParameterInformation)
{
    ItemList items;
    items.mItems = {"Sine", "Triangle", "Square"};
    const VstParam list(12, List(items), nullptr);
    const Vst::ParameterInfo& info = list.getInfo();
    EXPECT_EQ(info.id, 12u);
    EXPECT_EQ(FromString128(info.title), "Waveform");
    EXPECT_EQ(info.stepCount, 2);
    EXPECT_EQ(info.flags, Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsList);
    EXPECT_EQ(list.GetName(), "Wave");

    const VstParam cutoff(3, Continuous(20.f, 20000.f, "Hz"), nullptr);
    EXPECT_EQ(FromString128(cutoff.getInfo().units), "Hz");
    EXPECT_EQ(FromString128(cutoff.getInfo().shortTitle), "Cutoff");
    EXPECT_EQ(cutoff.getInfo().stepCount, 0);
    EXPECT_DOUBLE_EQ(cutoff.getInfo().defaultNormalizedValue, 0.25);
    EXPECT_DOUBLE_EQ(cutoff.getNormalized(), 0.25);

    testsupport::LogCapture log("LogInRelease 1\ninternal error\n");
    ParamDescriptor data = Continuous(0.f, 1.f, "");
    data.mDefaultValue.SetData(nullptr, 8);
    const VstParam dataParam(4, data, nullptr);
    EXPECT_EQ(dataParam.getInfo().defaultNormalizedValue, 0.0);
    EXPECT_EQ(log.With("GetFloat called on a ParamValue containing data.").size(), 1u);
}

TEST(Parameters, ValueTexts)
{
    ItemList items;
    items.mItems = {"Sine", "Triangle", "Square"};
    const VstParam list(1, List(items), nullptr);
    EXPECT_EQ(Text(list, 0.0), "Sine");
    EXPECT_EQ(Text(list, 0.5), "Triangle");
    EXPECT_EQ(Text(list, 1.0), "Square");

    const VstParam wide(2, Continuous(0.f, 1000.f, "Hz"), nullptr);
    EXPECT_EQ(Text(wide, 0.5), "500");
    EXPECT_EQ(Text(wide, 0.0255), "25.5");
    EXPECT_EQ(Text(wide, 0.0025), "2.50");
    EXPECT_EQ(Text(wide, 0.0005), "0.500");
    const VstParam bipolar(3, Continuous(-1.f, 1.f, ""), nullptr);
    EXPECT_EQ(Text(bipolar, 0.0), "-1.00");
    EXPECT_EQ(Text(bipolar, 0.5), "0.000");
}

TEST(Parameters, TextsBackToValues)
{
    ItemList items;
    items.mItems = {"Sine", "Triangle", "Square"};
    const VstParam list(1, List(items), nullptr);
    Vst::String128 text;
    Vst::ParamValue normalised = -1;
    CopyToString128("Square", text);
    EXPECT_TRUE(list.fromString(text, normalised));
    EXPECT_DOUBLE_EQ(normalised, 1.0);
    CopyToString128("Noise", text);
    EXPECT_FALSE(list.fromString(text, normalised));
    EXPECT_DOUBLE_EQ(list.toPlain(0.5), 1.0);
    EXPECT_DOUBLE_EQ(list.toNormalized(2.0), 1.0);

    const VstParam wide(2, Continuous(0.f, 1000.f, "Hz"), nullptr);
    CopyToString128("250", text);
    EXPECT_TRUE(wide.fromString(text, normalised));
    EXPECT_DOUBLE_EQ(normalised, 0.25);
    CopyToString128("fast", text);
    EXPECT_FALSE(wide.fromString(text, normalised));
    EXPECT_DOUBLE_EQ(wide.toPlain(0.5), 500.0);
}

TEST(Parameters, HostValueAndObjectValueFollowEachOther)
{
    ParameterNotifier notifier;
    Recorder recorder;
    VstParam param(5, Continuous(0.f, 1.f, ""), &notifier);
    notifier.AddListener(5, &recorder);
    param.setNormalized(0.75);
    EXPECT_EQ(param.GetValue().GetFloat(), 0.75f);
    EXPECT_TRUE(recorder.mIds.empty()); // a host value is passed on by the controller
    param.SetValue(ParamValue(0.125f), 2, true);
    EXPECT_DOUBLE_EQ(param.getNormalized(), 0.125);
    EXPECT_EQ(recorder.mIds.size(), 1u);

    VstParam copy(param);
    EXPECT_EQ(copy.getRefCount(), 1u);
    EXPECT_DOUBLE_EQ(copy.getNormalized(), 0.125);
    EXPECT_EQ(copy.GetValue().GetFloat(), 0.125f);
    EXPECT_EQ(copy.GetNotifier(), &notifier);
}
