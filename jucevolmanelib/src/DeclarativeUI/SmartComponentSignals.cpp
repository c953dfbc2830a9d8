// The built-in signals and slots of every component, created when something asks for them by
// name, the effect slots, and the slots that set attributes by name.
#include "basictools/CLog.h"
#include "jucevolmanelib/src/DeclarativeUI/IViewControlled.h"
#include "jucevolmanelib/src/DeclarativeUI/SmartComponent.h"
#include "jucevolmanelib/src/drawables/TextDrawable.h"
#include "jucevolmanelib/src/graphics/AColour.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

namespace {

struct BuiltInSignalEntry {
    const char* name;
    SignalSignature signature;
};

constexpr BuiltInSignalEntry kBuiltInSignals[SmartComponent::kBuiltInSignalCount] = {
    {"ComponentChanged", e_void_string},
    {"MouseDown", e_void_string},
    {"MouseDownVoid", e_void_void},
    {"MouseUpVoid", e_void_void},
    {"MouseClick", e_void_int},
    {"MouseDoubleClickVoid", e_void_void},
    {"MouseHover", e_void_int},
    {"IsVisible", e_void_void},
    {"IsNotVisible", e_void_void},
    {"SwitchToVisible", e_void_void},
    {"SwitchToNotVisible", e_void_void},
    {"HeightChanged", e_void_int},
    {"WidthChanged", e_void_int},
    {"ComponentDraggedY", e_void_int},
    {"TextChanged", e_void_string},
    {"TextChangedVoid", e_void_void},
    {"VisibilityChanged", e_void_int},
    {"IsShown", e_void_int},
    {"EnablementChanged", e_void_int},
    {"NewTooltipMessage", e_void_string},
};

bool IsCapital(char inChar)
{
    return inChar >= 'A' && inChar <= 'Z';
}

char Lower(char inChar)
{
    return static_cast<char>(inChar - 'A' + 'a');
}

} // namespace

const char* SmartComponent::BuiltInSignalName(BuiltInSignal inSignal)
{
    return inSignal >= 0 && inSignal < kBuiltInSignalCount ? kBuiltInSignals[inSignal].name : "";
}

// --- Signals ------------------------------------------------------------------------------------

bool SmartComponent::CreateMissingSignal(const std::string& inName)
{
    for (int32_t i = 0; i < kBuiltInSignalCount; ++i) {
        const BuiltInSignalEntry& entry = kBuiltInSignals[i];
        if (inName != entry.name)
            continue;
        switch (entry.signature) {
        case e_void_void: {
            auto signal = std::make_shared<SignalOf<e_void_void>>();
            RegisterSignal<void()>(inName, signal.get());
            mBuiltInSignals[static_cast<size_t>(i)] = signal;
            break;
        }
        case e_void_int: {
            auto signal = std::make_shared<SignalOf<e_void_int>>();
            RegisterSignal<void(int)>(inName, signal.get());
            mBuiltInSignals[static_cast<size_t>(i)] = signal;
            break;
        }
        default: {
            auto signal = std::make_shared<SignalOf<e_void_string>>();
            RegisterSignal<void(std::string)>(inName, signal.get());
            mBuiltInSignals[static_cast<size_t>(i)] = signal;
            break;
        }
        }
        return true;
    }
    if (mParameterBinding != nullptr)
        return mParameterBinding->RegisterMissingSignal(*this, inName);
    return false;
}

// The signal is held while it runs, so that a slot that destroys the component does not destroy
// the signal under its own emission; a slot's exception is logged and the caller goes on.
template <SignalSignature S, class... A>
void SmartComponent::FireAs(BuiltInSignal inSignal, const A&... inArgs)
{
    const std::shared_ptr<void> signal = mBuiltInSignals[static_cast<size_t>(inSignal)];
    if (signal == nullptr)
        return;
    const juce::Component::SafePointer<SmartComponent> alive(this);
    try {
        (*static_cast<SignalOf<S>*>(signal.get()))(inArgs...);
    } catch (const std::exception& e) {
        if (alive != nullptr)
            LogFailure(BuiltInSignalName(inSignal), e.what());
    }
}

void SmartComponent::Fire(BuiltInSignal inSignal)
{
    FireAs<e_void_void>(inSignal);
}

void SmartComponent::Fire(BuiltInSignal inSignal, int inValue)
{
    FireAs<e_void_int>(inSignal, inValue);
}

void SmartComponent::Fire(BuiltInSignal inSignal, const std::string& inText)
{
    FireAs<e_void_string>(inSignal, inText);
}

// --- Slots --------------------------------------------------------------------------------------

void SmartComponent::RegisterBuiltInSlots(const std::string& inName, bool& outFound)
{
    outFound = true;
    const std::string& n = inName;
    if (n == "SetImage") {
        RegisterGuardedSlot<void(std::string)>(n, [this](const std::string& f) { LoadImageByName("image", f); });
    } else if (n == "SetBackgroundImage" || n == "SetBackgroundImageHover") {
        const std::string key = n == "SetBackgroundImage" ? "bg-image" : "bg-image-hover";
        RegisterGuardedSlot<void(std::string)>(n, [this, key](const std::string& f) {
            if (!f.empty())
                SetImageByName(key, f, true);
            else
                RemoveImage(key);
            repaint();
        });
    } else if (n == "SetBackgroundAndHoverImages") {
        RegisterGuardedSlot<void(std::string)>(n, [this](const std::string& f) {
            if (!f.empty()) {
                SetBackgroundAndHoverImages(f);
            } else {
                RemoveImage("bg-image");
                RemoveImage("bg-image-hover");
            }
        });
    } else if (n == "UpdateOnColorChanged") {
        RegisterGuardedSlot<void()>(n, [this] { UpdateOnColorChanged(); });
    } else if (n == "SetText") {
        RegisterGuardedSlot<void(std::string)>(n, [this](const std::string& t) { SetText(t); });
    } else if (n == "SetTextUpperCase") {
        RegisterGuardedSlot<void(std::string)>(n, [this](const std::string& t) {
            SetText(TextDrawable::ApplyCase(t, TextDrawable::eUpperCase));
        });
    } else if (n == "SetTextColor") {
        RegisterGuardedSlot<void(std::string)>(n, [this](const std::string& t) {
            SetTextColour(AColour::ParseHexColour(t));
            repaint();
        });
    } else if (n == "SetTextDisableColor") {
        RegisterGuardedSlot<void(std::string)>(n, [this](const std::string& t) {
            mDisabledDrawable.SetTextColour(AColour::ParseHexColour(t));
            repaint();
        });
    } else if (n == "SetBackgroundColor") {
        RegisterGuardedSlot<void(std::string)>(n, [this](const std::string& t) {
            SetBackgroundColour(AColour::ParseHexColour(t));
            repaint();
        });
    } else if (n == "SetBorderColor") {
        RegisterGuardedSlot<void(std::string)>(n, [this](const std::string& t) {
            SetBorderColour(AColour::ParseHexColour(t));
            repaint();
        });
    } else if (n == "DisplayBorder") {
        RegisterGuardedSlot<void(int)>(n, [this](int v) {
            SetBorder(v > 0);
            repaint();
        });
    } else if (n == "SetForegroundColor") {
        RegisterGuardedSlot<void(std::string)>(n, [this](const std::string& t) {
            GetForeground().SetColour(AColour::ParseHexColour(t));
            repaint();
        });
    } else if (n == "OpenComponent") {
        RegisterGuardedSlot<void(std::string)>(n, [this](const std::string&) { Open(); });
    } else if (n == "CloseComponent") {
        RegisterGuardedSlot<void(std::string)>(n, [this](const std::string&) { Close(); });
    } else if (n == "OpenComponentVoid") {
        RegisterGuardedSlot<void()>(n, [this] { Open(); });
    } else if (n == "CloseComponentVoid") {
        RegisterGuardedSlot<void()>(n, [this] { Close(); });
    } else if (n == "OpenOrCloseVoid") {
        RegisterGuardedSlot<void()>(n, [this] { CloseOrOpen(isVisible() ? 1 : 0); });
    } else if (n == "OpenOrClose") {
        RegisterGuardedSlot<void(int)>(n, [this](int v) { OpenOrClose(v); });
    } else if (n == "CloseOrOpen") {
        RegisterGuardedSlot<void(int)>(n, [this](int v) { CloseOrOpen(v); });
    } else if (n == "SetHeight") {
        RegisterGuardedSlot<void(int)>(n, [this](int v) { SetHeight(v); });
    } else if (n == "SetWidth") {
        RegisterGuardedSlot<void(int)>(n, [this](int v) { SetWidth(v); });
    } else if (n == "SimulateMouseClick") {
        RegisterGuardedSlot<void()>(n, [this] {
            const juce::MouseEvent event = MakeSyntheticEvent();
            const juce::Component::SafePointer<SmartComponent> alive(this);
            mouseDown(event);
            if (alive != nullptr)
                mouseUp(event);
        });
    } else if (n == "SimulateMouseDown") {
        RegisterGuardedSlot<void()>(n, [this] { mouseDown(MakeSyntheticEvent()); });
    } else if (n == "SimulateMouseUp") {
        RegisterGuardedSlot<void()>(n, [this] { mouseUp(MakeSyntheticEvent()); });
    } else if (n == "SimulateMouseHover") {
        RegisterGuardedSlot<void(int)>(n, [this](int v) {
            const juce::Component::SafePointer<SmartComponent> alive(this);
            if (v > 0)
                mouseEnter(MakeSyntheticEvent());
            else
                mouseExit(MakeSyntheticEvent());
            if (alive == nullptr)
                return;
            mHoverState = v > 0;
            if (IsRepaintingOnMouseActivity())
                repaint();
        });
    } else if (n == "SetEnabled") {
        RegisterGuardedSlot<void(int)>(n, [this](int v) { setEnabled(v > 0); });
    } else if (n == "SetDisabled") {
        RegisterGuardedSlot<void(int)>(n, [this](int v) { setEnabled(v < 1); });
    } else if (n == "SetEnabledVoid") {
        RegisterGuardedSlot<void()>(n, [this] { setEnabled(true); });
    } else if (n == "SetDisabledVoid") {
        RegisterGuardedSlot<void()>(n, [this] { setEnabled(false); });
    } else if (n == "SetAlpha") {
        RegisterGuardedSlot<void(int)>(n, [this](int v) { SetAlpha(static_cast<float>(v) * 0.003921569f, false); });
    } else if (n == "SetInterceptMouseClick") {
        RegisterGuardedSlot<void(int)>(n, [this](int v) { setInterceptsMouseClicks(v > 0, v > 0); });
    } else if (n == "SetInterceptMouseClickAllowClickOnChildren") {
        RegisterGuardedSlot<void(int)>(n, [this](int v) { setInterceptsMouseClicks(v > 0, true); });
    } else if (n == "SetNotInterceptMouseClickAllowClickOnChildren") {
        RegisterGuardedSlot<void(int)>(n, [this](int v) { setInterceptsMouseClicks(v == 0, true); });
    } else if (n == "SetUnderlined") {
        RegisterGuardedSlot<void(int)>(n, [this](int v) {
            GetTextPart().SetUnderline(v > 0);
            repaint();
        });
    } else if (n == "TooltipDisplayOnlyParamName") {
        RegisterGuardedSlot<void(int)>(n, [this](int v) { mTooltipOnlyParamName = v > 0; });
    } else {
        outFound = false;
    }
}

bool SmartComponent::CreateEffectSlot(const std::string& inName)
{
    static const std::string prefix = "ActivateComponentFX_";
    if (mEffects == nullptr || inName.compare(0, prefix.size(), prefix) != 0)
        return false;
    const size_t count = mEffects->GetEffects().size();
    for (size_t n = 1; n <= count; ++n) {
        if (inName != prefix + std::to_string(n))
            continue;
        const size_t index = n - 1;
        RegisterGuardedSlot<void(int)>(inName, [this, index](int v) {
            // The effect may have gone since the slot was made: then only the repaint remains.
            if (mEffects != nullptr && index < mEffects->GetEffects().size()) {
                IComponentFX& effect = *mEffects->GetEffects()[index];
                if (v > 0 && !effect.IsOn())
                    effect.DropCache();
                effect.SetOn(v > 0);
            }
            RepaintPaintedArea();
        });
        return true;
    }
    return false;
}

bool SmartComponent::CreateMissingSlot(const std::string& inName)
{
    bool found = false;
    RegisterBuiltInSlots(inName, found);
    if (found)
        return true;
    if (CreateEffectSlot(inName))
        return true;
    if (mParameterBinding != nullptr && mParameterBinding->RegisterMissingSlot(*this, inName))
        return true;
    return CreateAttributeSlot(inName);
}

// --- Attribute slots ------------------------------------------------------------------------------

std::string SmartComponent::AttributeNameFromSlotName(const std::string& inText)
{
    if (inText.empty())
        return inText;
    std::string result;
    result.reserve(inText.size() + 4);
    bool previousCapital = IsCapital(inText[0]);
    result += previousCapital ? Lower(inText[0]) : inText[0];
    for (size_t i = 1; i < inText.size(); ++i) {
        const char c = inText[i];
        if (!IsCapital(c)) {
            result += c;
            previousCapital = false;
            continue;
        }
        const bool hasNext = i + 1 < inText.size();
        const bool nextCapital = hasNext && IsCapital(inText[i + 1]);
        // Inside a run of capitals (an acronym) no dash; the run's last capital before a
        // lower-case letter starts a new word.
        if (!(previousCapital && (nextCapital || !hasNext)))
            result += '-';
        result += Lower(c);
        previousCapital = true;
    }
    return result;
}

void SmartComponent::SetAttributeValue(const std::string& inSlotName, const std::string& inAttributeName,
                                       const AttributeValue& inValue)
{
    const AttributeRegistry& table = GetAttributes();
    if (!table.HasAttribute(inAttributeName)) {
        VLOG("gui", LOG_ERROR,
             "Slot " << inSlotName << ": attribute '" << inAttributeName << "' not found in component " << getName());
        return;
    }
    const AttributeDescriptor& descriptor = table.GetAttribute(inAttributeName);
    if ((descriptor.flags & eAttributeReadOnly) != 0) {
        VLOG("gui", LOG_ERROR,
             "Slot " << inSlotName << ": attribute '" << inAttributeName << "' is read only in component " << getName());
        return;
    }
    descriptor.setter(*this, inValue);
}

bool SmartComponent::CreateAttributeSlot(const std::string& inName)
{
    if (inName == "SetAttributeInt") {
        RegisterGuardedSlot<void(std::string, int)>(inName, [this, inName](const std::string& a, int v) {
            SetAttributeValue(inName, a, AttributeValue(v));
        });
        return true;
    }
    if (inName == "SetAttributeDouble") {
        RegisterGuardedSlot<void(std::string, double)>(inName, [this, inName](const std::string& a, double v) {
            SetAttributeValue(inName, a, AttributeValue(v));
        });
        return true;
    }
    if (inName == "SetAttributeStr") {
        RegisterGuardedSlot<void(std::string, std::string)>(inName, [this, inName](const std::string& a, const std::string& v) {
            SetAttributeValue(inName, a, AttributeValue(v));
        });
        return true;
    }
    if (inName == "SetAttributeColor") {
        RegisterGuardedSlot<void(std::string, std::string)>(inName, [this, inName](const std::string& a, const std::string& v) {
            SetAttributeValue(inName, a, AttributeValue(AColour::ParseHexColour(v)));
        });
        return true;
    }
    if (inName.size() <= 3 || inName.compare(0, 3, "Set") != 0)
        return false;

    const std::string attribute = AttributeNameFromSlotName(inName.substr(3));
    const AttributeRegistry& table = GetAttributes();
    if (!table.HasAttribute(attribute)) {
        VLOG("gui", LOG_WARNING,
             "Slot " << inName << ": attribute '" << attribute << "' not found in component '" << getName() << "'");
        return false;
    }
    const AttributeDescriptor& descriptor = table.GetAttribute(attribute);
    if ((descriptor.flags & eAttributeReadOnly) != 0) {
        VLOG("gui", LOG_ERROR,
             "Slot " << inName << ": attribute '" << attribute << "' is read only in component '" << getName() << "'");
        return false;
    }
    switch (descriptor.type) {
    case eDouble:
        RegisterGuardedSlot<void(double)>(inName, [this, inName, attribute](double v) {
            SetAttributeValue(inName, attribute, AttributeValue(v));
        });
        break;
    case eString:
        RegisterGuardedSlot<void(std::string)>(inName, [this, inName, attribute](const std::string& v) {
            SetAttributeValue(inName, attribute, AttributeValue(v));
        });
        break;
    case eColour:
        RegisterGuardedSlot<void(std::string)>(inName, [this, inName, attribute](const std::string& v) {
            SetAttributeValue(inName, attribute, AttributeValue(AColour::ParseHexColour(v)));
        });
        break;
    default:
        RegisterGuardedSlot<void(int)>(inName, [this, inName, attribute](int v) {
            SetAttributeValue(inName, attribute, AttributeValue(v));
        });
        break;
    }
    return true;
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
