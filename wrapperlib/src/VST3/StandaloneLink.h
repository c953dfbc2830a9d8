#pragma once
// The link with the maker's standalone application, when it hosts the plug-in: the application
// attaches a receiver for the plug-in's notifications and sends short messages in return. On
// attaching, the plug-in tells it which MIDI ports the selected hardware controller needs
// (SendPortSettings); the application tells the plug-in which input port it opened, which
// port's controller actions to run, hands it a remote-control console request, its transport
// tempo, and asks for the first-start popup's focus (OnStandaloneHostMessage).
//
// This product ships no standalone application on Linux: no receiver ever attaches, so the
// notifications only accumulate in the plug-in object's notifier, and no message arrives. The
// link still answers as specified when called, and treats every message as outside input: a
// text is read within the size given, a record shorter than its layout is ignored.
//
// Also the built-in table of product names by product identifier (pack records name their
// instrument with it).
//
// Message thread.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Volmane::WrapperLib {

class ControllerServices;

// The port settings of the current hardware-controller definition and the ports chosen, as the
// MIDI output manager holds them.
struct StandalonePortSettings {
    std::vector<std::string> mInputs;
    std::vector<std::string> mOutputs;
    std::vector<std::string> mExcludedInputs;
    std::vector<std::string> mExcludedOutputs;
    bool mOpenAllInputs = false;
    bool mOpenAllOutputs = false;
    bool mEnableMidiOutput = false;
    std::string mChosenInput;
    std::string mChosenOutput;
    // The definition's default ports (the first of its lists).
    std::string mDefaultInput;
    std::string mDefaultOutput;
};

// What the link asks of the MIDI output manager.
class IStandaloneMidiPorts {
public:
    virtual ~IStandaloneMidiPorts() = default;
    virtual StandalonePortSettings GetPortSettings() const = 0;
    // Makes the definition whose input port matches current; false when none does.
    virtual bool SelectControllerByInputPort(const std::string& inPort) = 0;
    virtual std::string GetCurrentControllerName() const = 0;
    // Runs the actions of the definition that carries the port (nothing when none does).
    virtual void RunPortActions(const std::string& inPort) = 0;
};

// The notifications the link sends, by code (the plug-in object's standalone-host notifier).
class IStandaloneNotifications {
public:
    virtual ~IStandaloneNotifications() = default;
    // A port name to open (code 1; an empty name without payload) and an output port (2).
    virtual void NotifyCode1(const std::string& inPort) = 0;
    virtual void NotifyCode2(const std::string& inPort) = 0;
    // MIDI output enabled (4).
    virtual void NotifyCode4(bool inEnabled) = 0;
    // Excluded input and output ports (5, 6).
    virtual void NotifyCode5(const std::string& inPort) = 0;
    virtual void NotifyCode6(const std::string& inPort) = 0;
    // Open all inputs, open all outputs (8).
    virtual void NotifyCode8(uint8_t inInputs, uint8_t inOutputs) = 0;
};

// The plug-in object's other services the messages ask for.
class IStandaloneServices {
public:
    virtual ~IStandaloneServices() = default;
    // Makes a new remote-control console (destroying the one held before).
    virtual void CreateRemoteConsole() = 0;
    // The editor's "First Start MessagePopup", when the editor exists and it is showing, takes
    // the keyboard focus.
    virtual void FocusFirstStartPopup() = 0;
};

class StandaloneLink {
public:
    enum MessageType : int32_t {
        eInputPortOpened = 0,
        eRunPortActions = 1,
        eRemoteConsole = 2,
        eTransportTempo = 3,
        eFocusFirstStartPopup = 4,
    };
    // The transport record: a 32-bit float tempo, then the external-sync byte.
    static constexpr size_t kTempoRecordSize = 5;

    explicit StandaloneLink(ControllerServices& inController);

    void SetMidiPorts(IStandaloneMidiPorts* inPorts) { mPorts = inPorts; }
    void SetServices(IStandaloneServices* inServices) { mServices = inServices; }

    // After the notifier replayed what it kept for a receiver that attaches: the port settings
    // of the current controller definition (nothing without the MIDI output manager).
    void SendPortSettings(IStandaloneNotifications& ioNotifier);
    // A message of the application. Unknown types, empty texts and missing peers do nothing.
    void OnStandaloneHostMessage(int32_t inType, const void* inData, size_t inSize);

private:
    void OnInputPortOpened(const std::string& inPort);
    void OnTempo(float inTempo, bool inExternalSync);

    ControllerServices& mController;
    IStandaloneMidiPorts* mPorts = nullptr;
    IStandaloneServices* mServices = nullptr;
};

// The product table: product identifier -> display name, built once per process.
const std::map<int32_t, std::string>& GetProductNameTable();
// The product's display name; empty for an identifier not in the table.
std::string GetProductName(int32_t inProductId);

} // namespace Volmane::WrapperLib
