#pragma once
// What the plug-in module's tests share. They load the bundle's module the way a host does
// (dlopen, its entry points, the VST3 interfaces) once per test process, with HOME and the XDG
// folders pointing at a private folder that lives as long as the process; they make plug-in
// objects through the factory, drive them with a host context, a component handler and host
// blocks of their own, and measure what comes out. The benchmarks share them too.
#include <dlfcn.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/common/memorystream.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/ScopedEnv.h"
#include "testsupport/SignalMeasures.h"
#include "wrapperlib/src/VolmaneProcessor/tests/Vst3HostBlock.h"

namespace plugin_test {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The instrument's class, as the product spells it.
inline constexpr TUID kInstrumentClass = {'V', 'o', 'l', 'm', 'a', 'n', 'e', 'Q', 'H', 'a', 'l', 'v', 'e', 'r', 'n', 'V'};
inline constexpr TUID kCompatibilityClass = {'V', 'o', 'l', 'm', 'a', 'n', 'e', 'Q',
                                             'H', 'a', 'l', 'v', 'C', 'm', 'p', 't'};
// The output's ceiling after the soft clipper (+12 dB).
inline constexpr float kClipCeiling = 3.9810717f;

// The module, loaded once per process with a private home, and never unloaded (its threads and
// framework live until the process ends).
class Module {
public:
    static Module& Get()
    {
        static Module module;
        return module;
    }
    void* Handle() const { return mHandle; }
    template <class Function>
    Function Symbol(const char* inName) const
    {
        return reinterpret_cast<Function>(dlsym(mHandle, inName));
    }
    // A new reference to the module's factory.
    IPtr<IPluginFactory> Factory() const
    {
        using GetFactory = IPluginFactory* (*)();
        return owned(Symbol<GetFactory>("GetPluginFactory")());
    }
    std::string Home() const { return mHome.String(); }

private:
    Module()
    {
        mHandle = dlopen(HALVERNV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (mHandle == nullptr)
            std::fprintf(stderr, "cannot load the module: %s\n", dlerror());
        else if (auto entry = Symbol<bool (*)(void*)>("ModuleEntry"))
            entry(mHandle);
    }
    testsupport::TempHome mHome{"plugin-home"};
    void* mHandle = nullptr;
};

// The host's application face: a name (the host's own, or a wrapper's).
class HostContext : public IHostApplication {
public:
    explicit HostContext(std::string inName = "Halvern unit host") : mName(std::move(inName)) {}
    tresult PLUGIN_API getName(String128 outName) override
    {
        std::memset(outName, 0, sizeof(String128));
        for (size_t i = 0; i < mName.size() && i < 127; ++i)
            outName[i] = static_cast<char16>(mName[i]);
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID, TUID, void** outObject) override
    {
        *outObject = nullptr;
        return kResultFalse;
    }
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        if (FUnknownPrivate::iidEqual(inIid, IHostApplication::iid) || FUnknownPrivate::iidEqual(inIid, FUnknown::iid)) {
            *outObject = static_cast<IHostApplication*>(this);
            return kResultOk;
        }
        *outObject = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::string mName;
};

// The host's component handler: every call it receives, from any thread.
class ComponentHandler : public IComponentHandler {
public:
    struct Call {
        char mKind; // 'b', 'p', 'e' or 'r'
        ParamID mId;
        double mValue;
    };
    tresult PLUGIN_API beginEdit(ParamID inId) override { return Record({'b', inId, 0.0}); }
    tresult PLUGIN_API performEdit(ParamID inId, ParamValue inValue) override { return Record({'p', inId, inValue}); }
    tresult PLUGIN_API endEdit(ParamID inId) override { return Record({'e', inId, 0.0}); }
    tresult PLUGIN_API restartComponent(int32 inFlags) override { return Record({'r', 0, static_cast<double>(inFlags)}); }
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        if (FUnknownPrivate::iidEqual(inIid, IComponentHandler::iid) || FUnknownPrivate::iidEqual(inIid, FUnknown::iid)) {
            *outObject = static_cast<IComponentHandler*>(this);
            return kResultOk;
        }
        *outObject = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }

private:
    tresult Record(const Call& inCall)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls.push_back(inCall);
        return kResultOk;
    }
    std::mutex mMutex;
    std::vector<Call> mCalls;
};

template <class Interface>
IPtr<Interface> Query(FUnknown* inObject)
{
    Interface* face = nullptr;
    if (inObject == nullptr || inObject->queryInterface(Interface::iid, reinterpret_cast<void**>(&face)) != kResultOk ||
        face == nullptr)
        return nullptr;
    return owned(face);
}

// One plug-in object with its three faces, made through the module's factory.
class Plugin {
public:
    explicit Plugin(std::string inHostName = "Halvern unit host") : mContext(std::move(inHostName))
    {
        IPtr<IPluginFactory> factory = Module::Get().Factory();
        IComponent* component = nullptr;
        if (factory && factory->createInstance(reinterpret_cast<FIDString>(kInstrumentClass), IComponent::iid,
                                               reinterpret_cast<void**>(&component)) == kResultOk)
            mComponent = owned(component);
        mProcessor = Query<IAudioProcessor>(mComponent);
        mController = Query<IEditController>(mComponent);
    }
    ~Plugin()
    {
        if (mActive)
            Deactivate();
        if (mInitialised)
            Terminate();
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool IsMade() const { return mComponent && mProcessor && mController; }
    tresult Initialize()
    {
        const tresult result = mComponent->initialize(&mContext);
        mInitialised = result == kResultOk;
        if (mInitialised)
            mController->setComponentHandler(&mHandler);
        return result;
    }
    tresult Terminate()
    {
        mController->setComponentHandler(nullptr);
        mInitialised = false;
        return mComponent->terminate();
    }
    tresult Setup(double inRate, int32 inMaxBlock)
    {
        ProcessSetup setup{};
        setup.processMode = kRealtime;
        setup.symbolicSampleSize = kSample32;
        setup.maxSamplesPerBlock = inMaxBlock;
        setup.sampleRate = inRate;
        mRate = inRate;
        return mProcessor->setupProcessing(setup);
    }
    void Activate()
    {
        mComponent->setActive(true);
        mProcessor->setProcessing(true);
        mActive = true;
    }
    void Deactivate()
    {
        mProcessor->setProcessing(false);
        mComponent->setActive(false);
        mActive = false;
    }
    // Initialised, set up and active, as a host starts playing.
    bool Start(double inRate = 48000.0, int32 inMaxBlock = 512)
    {
        if (!IsMade() || Initialize() != kResultOk || Setup(inRate, inMaxBlock) != kResultOk)
            return false;
        Activate();
        return true;
    }

    std::vector<uint8_t> GetState()
    {
        MemoryStream stream;
        if (mComponent->getState(&stream) != kResultOk)
            return {};
        return std::vector<uint8_t>(stream.getData(), stream.getData() + stream.getSize());
    }
    tresult SetState(const std::vector<uint8_t>& inBytes)
    {
        MemoryStream stream;
        int32 written = 0;
        if (!inBytes.empty())
            stream.write(const_cast<uint8_t*>(inBytes.data()), static_cast<int32>(inBytes.size()), &written);
        stream.seek(0, IBStream::kIBSeekSet, nullptr);
        const tresult result = mComponent->setState(&stream);
        Settle();
        return result;
    }
    // A received state is applied on the plug-in's message thread, and the audio is silent
    // while it is; a call the plug-in answers on that thread returns once the application
    // posted before it is over (a host rendering in real time does not notice those
    // milliseconds, a test rendering faster than that would hear only them).
    void Settle() { mController->getParamNormalized(0); }
    // Sets a parameter by its title the way a host does (defined after the renderer).
    bool SetHostValue(const std::string& inTitle, double inValue);
    // The host identifier of a parameter by its title; kNoParamId when none.
    ParamID FindParameter(const std::string& inTitle)
    {
        for (int32 i = 0; i < mController->getParameterCount(); ++i) {
            ParameterInfo info{};
            mController->getParameterInfo(i, info);
            std::string title;
            for (const char16 c : info.title) {
                if (c == 0)
                    break;
                title.push_back(static_cast<char>(c));
            }
            if (title == inTitle)
                return info.id;
        }
        return kNoParamId;
    }

    HostContext mContext;
    ComponentHandler mHandler;
    IPtr<IComponent> mComponent;
    IPtr<IAudioProcessor> mProcessor;
    IPtr<IEditController> mController;
    double mRate = 48000.0;
    bool mInitialised = false;
    bool mActive = false;
};

// Renders blocks through a plug-in: note events at given sample offsets of the whole run,
// parameter points applied at the start of the block that holds them.
class Renderer {
public:
    struct Note {
        int64_t mOn = 0;
        int64_t mOff = -1; // -1: held
        int16 mPitch = 60;
        float mVelocity = 0.8f;
    };
    struct Point {
        int64_t mAt = 0;
        ParamID mId = 0;
        double mValue = 0.0;
    };

    explicit Renderer(Plugin& inPlugin, int32 inInputBuses = 1) : mPlugin(inPlugin), mHost(inInputBuses)
    {
        mHost.mContext.sampleRate = inPlugin.mRate;
    }
    // Renders n frames in blocks of the given size into the output vectors (appended).
    void Run(int64_t inFrames, int32 inBlock, const std::vector<Note>& inNotes = {},
             const std::vector<Point>& inPoints = {})
    {
        for (int64_t done = 0; done < inFrames;) {
            const int32 frames = static_cast<int32>(std::min<int64_t>(inBlock, inFrames - done));
            const int64_t start = mPosition;
            for (const Note& note : inNotes) {
                if (note.mOn >= start && note.mOn < start + frames)
                    mHost.mEvents.NoteOn(static_cast<int32>(note.mOn - start), note.mPitch, note.mVelocity);
                if (note.mOff >= start && note.mOff < start + frames)
                    mHost.mEvents.NoteOff(static_cast<int32>(note.mOff - start), note.mPitch);
            }
            for (const Point& point : inPoints)
                if (point.mAt >= start && point.mAt < start + frames)
                    mHost.mChanges.Add(point.mId, static_cast<int32>(point.mAt - start), point.mValue);
            Steinberg::Vst::ProcessData& data = mHost.Block(frames, 123.0f);
            mResult = mPlugin.mProcessor->process(data);
            mLeft.insert(mLeft.end(), mHost.Output(0), mHost.Output(0) + frames);
            mRight.insert(mRight.end(), mHost.Output(1), mHost.Output(1) + frames);
            mHost.Advance();
            mPosition += frames;
            done += frames;
        }
    }

    Plugin& mPlugin;
    vst3test::HostBlock mHost;
    std::vector<float> mLeft;
    std::vector<float> mRight;
    int64_t mPosition = 0;
    tresult mResult = kResultOk;
};

// A value changed as a host changes it: on the controller and, in a block of its own, on the
// processor. (The convolution reverb is often switched off this way: its worker drops late
// partitions when rendering runs faster than real time, so no two such renders share it.)
inline bool Plugin::SetHostValue(const std::string& inTitle, double inValue)
{
    const ParamID id = FindParameter(inTitle);
    if (id == kNoParamId || mController->setParamNormalized(id, inValue) != kResultOk)
        return false;
    Renderer renderer(*this);
    renderer.Run(480, 480, {}, {{0, id, inValue}});
    return renderer.mResult == kResultOk;
}

// The signal measures the tests assert on.
using testsupport::FundamentalFrequency;
using testsupport::IsClean;
using testsupport::Peak;
using testsupport::Rms;

// Waits on a condition of another thread's work, with a generous hang guard.
inline bool WaitFor(const std::function<bool()>& inCondition, std::chrono::seconds inLimit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + inLimit;
    while (!inCondition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace plugin_test
