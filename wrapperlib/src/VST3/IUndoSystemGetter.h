#pragma once
// The plug-in object's face through which components reach its undo history and follow it.
#include "jucevolmanelib/src/Utils/IUndoSystem.h"

namespace Volmane::WrapperLib {

class IUndoSystemGetter {
public:
    // Adding a listener twice or removing one never added changes nothing. A listener's owner
    // removes it before destroying it.
    virtual void AddUndoListener(JuceVolmaneLib::IUndoSystem::Listener* inListener) = 0;
    virtual void RemoveUndoListener(JuceVolmaneLib::IUndoSystem::Listener* inListener) = 0;
    virtual JuceVolmaneLib::IUndoSystem& GetUndoSystem() = 0;

protected:
    ~IUndoSystemGetter() = default;
};

} // namespace Volmane::WrapperLib
