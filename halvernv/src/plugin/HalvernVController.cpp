#include "halvernv/src/plugin/HalvernVController.h"

namespace Volmane::HalvernV {

void HalvernVController::CreateSlotUIBuilder(int32_t inSlot, const std::string& inInstrumentName)
{
    // Until the GUI builder exists the product has no builder of its own either.
    WrapperLib::BaseController::CreateSlotUIBuilder(inSlot, inInstrumentName);
}

} // namespace Volmane::HalvernV
