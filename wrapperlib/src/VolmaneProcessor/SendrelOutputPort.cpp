#include "wrapperlib/src/VolmaneProcessor/SendrelOutputPort.h"

#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "basictools/platform/Platform.h"

#include <atomic>
#include <stdexcept>

namespace Volmane::WrapperLib {

namespace {

// The address of an entry point, or the error every missing one raises.
void* LocateFunction(const DynamicLibrary& inLibrary, const std::string& inName)
{
    void* address = nullptr;
    if (inLibrary.GetHandle()) {
        std::string error;
        address = platform::LibrarySymbol(inLibrary.GetHandle(), inName.c_str(), error);
    }
    if (!address)
        throw std::runtime_error("Could not locate the function " + inName + "\n");
    return address;
}

template <class Signature>
struct FunctionPointer;
template <class R, class... Args>
struct FunctionPointer<R(Args...)> {
    using Type = R (*)(Args...);
};

} // namespace

template <class Signature>
std::function<Signature> SendrelOutputPortFactory::Bind(const std::string& inName)
{
    return reinterpret_cast<typename FunctionPointer<Signature>::Type>(LocateFunction(mLibrary, inName));
}

SendrelOutputPortFactory::SendrelOutputPortFactory(const std::string& inLibraryPath, Listener inListener)
    : mListener(std::move(inListener))
{
    mLibrary.Open(inLibraryPath.c_str());
    mOpenPort = Bind<int(int, NotificationCallback, void*)>("SendrelOutput_OpenPort");
    mIsPortOpened = Bind<bool(int)>("SendrelOutput_IsPortOpened");
    mSendDataNowToPort = Bind<bool(int, int, const unsigned char*, int)>("SendrelOutput_SendDataNowToPort");
    mGetLockState = Bind<int(int, int)>("SendrelOutput_GetLockState");
    mClosePort = GetLibraryFunction("SendrelOutput_ClosePort");
    mSendSoftDisconnect = GetLibraryFunction("SendrelOutput_SendSoftDisconnect");
    mCanSpeak = GetLibraryFunction("SendrelOutput_CanSpeak");
    mLockPort = GetLibraryFunction("SendrelOutput_LockPort");
    mUnlockPort = GetLibraryFunction("SendrelOutput_UnlockPort");
}

SendrelOutputPortFactory::~SendrelOutputPortFactory() = default;

std::function<bool(int, int)> SendrelOutputPortFactory::GetLibraryFunction(const std::string& inName)
{
    return Bind<bool(int, int)>(inName);
}

std::unique_ptr<SendrelOutputPort> SendrelOutputPortFactory::OpenPort(int inPortIndex)
{
    try {
        return std::make_unique<SendrelOutputPort>(*this, inPortIndex);
    } catch (const std::exception& error) {
        VLOG("midi", LOG_ERROR, error.what());
        return nullptr;
    }
}

SendrelOutputPort::SendrelOutputPort(SendrelOutputPortFactory& inFactory, int inPortIndex)
    : mFactory(inFactory), mPortIndex(inPortIndex)
{
    mHandle = mFactory.mOpenPort(inPortIndex, &SendrelOutputPort::NotificationCallback, this);
    if (mHandle < 0)
        throw std::runtime_error("Can't open output midi port " + std::to_string(inPortIndex));
}

SendrelOutputPort::~SendrelOutputPort()
{
    if (mHandle >= 0)
        mFactory.mClosePort(mPortIndex, mHandle);
}

void SendrelOutputPort::NotificationCallback(void* inUserData, bool inFlag)
{
    if (!inUserData)
        return;
    const SendrelOutputPortFactory::Listener& listener =
        static_cast<SendrelOutputPort*>(inUserData)->mFactory.GetListener();
    if (!listener)
        return;
    unsigned char byte = 0;
    static_assert(sizeof(bool) == 1);
    __builtin_memcpy(&byte, &inFlag, 1);
    listener(static_cast<int>(byte));
}

bool SendrelOutputPort::SendNow(const uint8_t* inData, int inSize)
{
    return mFactory.mSendDataNowToPort(mPortIndex, mHandle, inData, inSize);
}

bool SendrelOutputPort::CanSpeak()
{
    return mFactory.mCanSpeak(mPortIndex, mHandle);
}

bool SendrelOutputPort::Lock()
{
    return mFactory.mLockPort(mPortIndex, mHandle);
}

bool SendrelOutputPort::Unlock()
{
    return mFactory.mUnlockPort(mPortIndex, mHandle);
}

bool SendrelOutputPort::SendSoftDisconnect()
{
    return mFactory.mSendSoftDisconnect(mPortIndex, mHandle);
}

int SendrelOutputPort::GetLockState()
{
    return mFactory.mGetLockState(mPortIndex, mHandle);
}

std::unique_ptr<SendrelOutputPortFactory> CreateSendrelOutputPortFactory(SendrelOutputPortFactory::Listener inListener)
{
    static std::atomic<bool> sAbsenceLogged{false};
    const std::string path = Resources::GetInstance()->GetSharedLibraryLoadPath("Sendrel");
    try {
        return std::make_unique<SendrelOutputPortFactory>(path, std::move(inListener));
    } catch (const std::exception& error) {
        if (!sAbsenceLogged.exchange(true))
            VLOG("midi", LOG_WARNING, "the MIDI output library " << path << " is not available: " << error.what());
        return nullptr;
    }
}

} // namespace Volmane::WrapperLib
