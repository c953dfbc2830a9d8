#pragma once
// What parameter actions ask of the plug-in object beyond its parameter-manager face: current
// values, the preset-loading state, the preset manager's edit report, the preset browser's
// content folder, and the message thread.
//
// Actions hear parameter changes on the thread that made them. Whatever must touch the GUI
// (listeners that are views) goes through RunOnMessageThread; parameter writes need nothing of
// the kind, since IParamManager::SetParamValue moves to the message thread by itself.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace Volmane::WrapperLib {

class InstrumentParamDescArray;

class IActionHost {
public:
    virtual ~IActionHost() = default;

    // The current float value; -1.0 when the parameter is unknown or holds data.
    virtual float GetParamFloatValue(uint32_t inParamId) = 0;
    // The current bytes of a data parameter; none when it is unknown or holds a float.
    virtual std::optional<std::pair<const uint8_t*, uint64_t>> FindParamData(uint32_t inParamId) = 0;
    // The descriptor tables of the instruments (an action that names parameters of another
    // instrument than the slot's current one looks them up there).
    virtual const InstrumentParamDescArray& GetDescriptorTables() = 0;

    // Either of the preset manager's loading flags is set.
    virtual bool IsPresetManagerLoading() = 0;
    // The preset-loading flag of any of the three per-slot action records is set.
    virtual bool IsAnySlotPresetLoading() = 0;
    // The preset manager's notification that a parameter was edited (it marks the preset
    // modified); nothing without a preset manager.
    virtual void ReportParamEdit(uint32_t inParamId, int32_t inSlot, uint32_t inDescriptorFlags) = 0;
    virtual bool HasPresetManager() = 0;
    // The preset browser controller's content folder ("" when it holds none); none when there is
    // no browser controller yet.
    virtual std::optional<std::string> FindBrowserContentFolder() = 0;

    virtual bool IsOnMessageThread() = 0;
    // Runs the task on the message thread: at once there, later from any other thread.
    virtual void RunOnMessageThread(std::function<void()> inTask) = 0;
};

} // namespace Volmane::WrapperLib
