#include "SendrelOutput.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Where the bytes of one port go.
class PortOutput {
public:
    virtual ~PortOutput() = default;
    virtual bool Send(const unsigned char* inData, int inSize) = 0;
};

class DeviceOutput final : public PortOutput {
public:
    explicit DeviceOutput(std::unique_ptr<juce::MidiOutput> inDevice) : mDevice(std::move(inDevice)) {}
    bool Send(const unsigned char* inData, int inSize) override
    {
        mDevice->sendMessageNow(juce::MidiMessage(inData, inSize));
        return true;
    }

private:
    std::unique_ptr<juce::MidiOutput> mDevice;
};

class RecordingOutput final : public PortOutput {
public:
    explicit RecordingOutput(std::string inPath) : mPath(std::move(inPath)) {}
    bool Send(const unsigned char* inData, int inSize) override
    {
        std::FILE* file = std::fopen(mPath.c_str(), "a");
        if (!file)
            return false;
        for (int i = 0; i < inSize; ++i)
            std::fprintf(file, i == 0 ? "%02x" : " %02x", inData[i]);
        std::fputc('\n', file);
        return std::fclose(file) == 0;
    }

private:
    std::string mPath;
};

struct Client {
    SendrelNotificationCallback mCallback = nullptr;
    void* mUserData = nullptr;
};

struct Port {
    std::unique_ptr<PortOutput> mOutput;
    std::map<int, Client> mClients;
    int mLockOwner = -1;
};

struct Notification {
    SendrelNotificationCallback mCallback;
    void* mUserData;
    bool mFlag;
};

class Library {
public:
    Library()
    {
        if (const char* path = std::getenv("VOLMANE_SENDREL_RECORD"); path && *path)
            mRecordingPath = path;
    }

    std::mutex mMutex;
    std::map<int, Port> mPorts;
    int mNextHandle = 0;
    std::string mRecordingPath;

    // The output behind a port index; null when there is none.
    std::unique_ptr<PortOutput> OpenOutput(int inPort)
    {
        if (inPort == SENDREL_RECORDING_PORT)
            return mRecordingPath.empty() ? nullptr : std::make_unique<RecordingOutput>(mRecordingPath);
        if (inPort < 0)
            return nullptr;
        const juce::Array<juce::MidiDeviceInfo> devices = juce::MidiOutput::getAvailableDevices();
        if (inPort < devices.size()) {
            std::unique_ptr<juce::MidiOutput> device = juce::MidiOutput::openDevice(devices[inPort].identifier);
            return device ? std::make_unique<DeviceOutput>(std::move(device)) : nullptr;
        }
        return nullptr;
    }

    Port* FindPort(int inPort)
    {
        const auto found = mPorts.find(inPort);
        return found == mPorts.end() ? nullptr : &found->second;
    }
    Client* FindClient(int inPort, int inHandle)
    {
        Port* port = FindPort(inPort);
        if (!port)
            return nullptr;
        const auto found = port->mClients.find(inHandle);
        return found == port->mClients.end() ? nullptr : &found->second;
    }
    // Every client of the port but one learns whether it may speak.
    static void TellOthers(const Port& inPort, int inExcept, std::vector<Notification>& ioOut)
    {
        for (const auto& [handle, client] : inPort.mClients) {
            if (handle != inExcept && client.mCallback)
                ioOut.push_back({client.mCallback, client.mUserData, inPort.mLockOwner < 0 || inPort.mLockOwner == handle});
        }
    }
};

Library& TheLibrary()
{
    static Library library;
    return library;
}

void Deliver(const std::vector<Notification>& inNotifications)
{
    for (const Notification& notification : inNotifications)
        notification.mCallback(notification.mUserData, notification.mFlag);
}

// Runs a change of a port under the library's lock; what the change tells the clients is
// delivered once the lock is released (a callback may call the library again).
template <class Change>
bool ChangePort(int inPort, Change&& inChange)
{
    Library& library = TheLibrary();
    std::vector<Notification> notifications;
    bool result = false;
    {
        std::lock_guard<std::mutex> lock(library.mMutex);
        Port* port = library.FindPort(inPort);
        if (!port)
            return false;
        result = inChange(library, *port, notifications);
    }
    Deliver(notifications);
    return result;
}

} // namespace

int SendrelOutput_OpenPort(int inPort, SendrelNotificationCallback inCallback, void* inUserData)
{
    Library& library = TheLibrary();
    int handle = -1;
    {
        std::lock_guard<std::mutex> lock(library.mMutex);
        Port* port = library.FindPort(inPort);
        if (!port) {
            std::unique_ptr<PortOutput> output = library.OpenOutput(inPort);
            if (!output)
                return -1;
            port = &library.mPorts[inPort];
            port->mOutput = std::move(output);
        }
        handle = library.mNextHandle++;
        port->mClients[handle] = {inCallback, inUserData};
    }
    return handle;
}

bool SendrelOutput_ClosePort(int inPort, int inHandle)
{
    return ChangePort(inPort, [inPort, inHandle](Library& ioLibrary, Port& ioPort, std::vector<Notification>& ioOut) {
        if (ioPort.mClients.erase(inHandle) == 0)
            return false;
        if (ioPort.mLockOwner == inHandle) {
            ioPort.mLockOwner = -1;
            Library::TellOthers(ioPort, inHandle, ioOut);
        }
        if (ioPort.mClients.empty())
            ioLibrary.mPorts.erase(inPort);
        return true;
    });
}

bool SendrelOutput_IsPortOpened(int inPort)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mMutex);
    return library.FindPort(inPort) != nullptr;
}

bool SendrelOutput_CanSpeak(int inPort, int inHandle)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mMutex);
    Port* port = library.FindPort(inPort);
    return port && library.FindClient(inPort, inHandle) && (port->mLockOwner < 0 || port->mLockOwner == inHandle);
}

bool SendrelOutput_SendDataNowToPort(int inPort, int inHandle, const unsigned char* inData, int inSize)
{
    if (!inData || inSize <= 0)
        return false;
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mMutex);
    Port* port = library.FindPort(inPort);
    if (!port || !library.FindClient(inPort, inHandle) || (port->mLockOwner >= 0 && port->mLockOwner != inHandle))
        return false;
    return port->mOutput->Send(inData, inSize);
}

bool SendrelOutput_SendSoftDisconnect(int inPort, int inHandle)
{
    return ChangePort(inPort, [inHandle](Library&, Port& ioPort, std::vector<Notification>& ioOut) {
        if (ioPort.mClients.count(inHandle) == 0)
            return false;
        if (ioPort.mLockOwner == inHandle)
            ioPort.mLockOwner = -1;
        Library::TellOthers(ioPort, inHandle, ioOut);
        return true;
    });
}

int SendrelOutput_GetLockState(int inPort, int inHandle)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mMutex);
    Port* port = library.FindPort(inPort);
    if (!port || !library.FindClient(inPort, inHandle))
        return -1;
    if (port->mLockOwner < 0)
        return 0;
    return port->mLockOwner == inHandle ? 1 : 2;
}

bool SendrelOutput_LockPort(int inPort, int inHandle)
{
    return ChangePort(inPort, [inHandle](Library&, Port& ioPort, std::vector<Notification>& ioOut) {
        if (ioPort.mClients.count(inHandle) == 0)
            return false;
        if (ioPort.mLockOwner == inHandle)
            return true;
        if (ioPort.mLockOwner >= 0)
            return false;
        ioPort.mLockOwner = inHandle;
        Library::TellOthers(ioPort, inHandle, ioOut);
        return true;
    });
}

bool SendrelOutput_UnlockPort(int inPort, int inHandle)
{
    return ChangePort(inPort, [inHandle](Library&, Port& ioPort, std::vector<Notification>& ioOut) {
        if (ioPort.mLockOwner != inHandle)
            return false;
        ioPort.mLockOwner = -1;
        Library::TellOthers(ioPort, inHandle, ioOut);
        return true;
    });
}
