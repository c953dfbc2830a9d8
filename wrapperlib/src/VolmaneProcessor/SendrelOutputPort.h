#pragma once
// The binding of "Sendrel", the MIDI-output helper library the hardware-controller integration
// sends to the maker's controllers through. The factory loads the library at run time and binds
// its nine entry points while it is constructed; a port opens one of the library's outputs and
// relays the library's notifications to the factory's listener.
//
// The library may be absent: CreateSendrelOutputPortFactory then answers null (logged once) and
// the callers use their other MIDI outputs.
#include "basictools/DynamicLibrary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Volmane::WrapperLib {

class SendrelOutputPort;

class SendrelOutputPortFactory {
public:
    using NotificationCallback = void (*)(void* inUserData, bool inFlag);
    using Listener = std::function<void(int)>;

    // Loads the library and binds every entry point. Throws std::runtime_error ("Could not
    // locate the function " + name + "\n") when the library did not load or lacks one; nothing
    // is kept bound then.
    SendrelOutputPortFactory(const std::string& inLibraryPath, Listener inListener);
    ~SendrelOutputPortFactory();
    SendrelOutputPortFactory(const SendrelOutputPortFactory&) = delete;
    SendrelOutputPortFactory& operator=(const SendrelOutputPortFactory&) = delete;

    // A named entry point of signature bool (int, int); throws as above when it is missing.
    std::function<bool(int, int)> GetLibraryFunction(const std::string& inName);

    // Opens an output port; null (logged) when the library refuses it.
    std::unique_ptr<SendrelOutputPort> OpenPort(int inPortIndex);

    const Listener& GetListener() const { return mListener; }
    const DynamicLibrary& GetLibrary() const { return mLibrary; }

    // The bound entry points.
    std::function<int(int, NotificationCallback, void*)> mOpenPort;
    std::function<bool(int)> mIsPortOpened;
    std::function<bool(int, int, const unsigned char*, int)> mSendDataNowToPort;
    std::function<int(int, int)> mGetLockState;
    std::function<bool(int, int)> mClosePort;
    std::function<bool(int, int)> mSendSoftDisconnect;
    std::function<bool(int, int)> mCanSpeak;
    std::function<bool(int, int)> mLockPort;
    std::function<bool(int, int)> mUnlockPort;

private:
    template <class Signature>
    std::function<Signature> Bind(const std::string& inName);

    DynamicLibrary mLibrary;
    Listener mListener;
};

class SendrelOutputPort {
public:
    // Opens the library's port; throws std::runtime_error ("Can't open output midi port " +
    // index) when the library refuses it.
    SendrelOutputPort(SendrelOutputPortFactory& inFactory, int inPortIndex);
    // Closes the port.
    ~SendrelOutputPort();
    SendrelOutputPort(const SendrelOutputPort&) = delete;
    SendrelOutputPort& operator=(const SendrelOutputPort&) = delete;

    // What the library calls, with the port as user data: the factory's listener gets the flag
    // (0 or 1); which port sent it is not passed on.
    static void NotificationCallback(void* inUserData, bool inFlag);

    bool SendNow(const uint8_t* inData, int inSize);
    bool CanSpeak();
    bool Lock();
    bool Unlock();
    bool SendSoftDisconnect();
    int GetLockState();

    int GetPortIndex() const { return mPortIndex; }
    int GetHandle() const { return mHandle; }
    SendrelOutputPortFactory& GetFactory() const { return mFactory; }

private:
    SendrelOutputPortFactory& mFactory;
    int mPortIndex;
    int mHandle = -1;
};

// The factory over the product's own "Sendrel" library (the product's folders first, then the
// system's library search), or null when it cannot be loaded: logged once per process.
std::unique_ptr<SendrelOutputPortFactory> CreateSendrelOutputPortFactory(SendrelOutputPortFactory::Listener inListener);

} // namespace Volmane::WrapperLib
