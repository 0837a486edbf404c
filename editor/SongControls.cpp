/*
 * Turns presses of FILL into host parameter gestures. The mouse and the F key each own a flag in
 * fillHolders, and holdFill() opens a gesture when the first flag is set and closes it when the
 * last is cleared. pressFillKey() sets the key's flag, and releaseFillKey() must be called later
 * to drop it.
 */
#include "editor/HostParam.h"
#include "editor/Root.h"
#include "plugin/ParamIds.h"

// FILL and the scene chain: the controls that turn a loop into a song.

namespace tessui
{

void Root::addSong()
{
    auto& proc = *ctx.proc;
    auto* fill =
        add<Tog>(layout::fillSlot, "FILL",
                 "Hold for a fill: steps whose CONDITION is FILL play, NOT FILL ones rest. The F key "
                 "holds it too, and G#0 on a MIDI keyboard; your DAW can draw it as the Fill "
                 "parameter.");
    // The face reads the parameter and engine.fillKey instead of fillHolders, so a fill that comes
    // from the host lights it too.
    fill->isOn = [&proc, value = HostParam::getter(proc, tess::ids::fill)]
    { return value() > 0.5f || proc.engine.fillKey.load(); };
    fill->onClick = [this](const juce::MouseEvent&) { holdFill(fillByMouse, true); };
    fill->onRelease = [this](const juce::MouseEvent&) { holdFill(fillByMouse, false); };

    chainStrip = add<ChainStrip>(layout::chainSlot, &ctx);
    chainStrip->setComponentID("CHAIN");
}

void Root::holdFill(int holder, bool held)
{
    const bool was = fillHolders != 0;
    // With mouse and key both held, letting one go leaves the other's flag, so the value stays at
    // 1. A repeated key press sets a flag already set and ends at the return below.
    fillHolders = held ? fillHolders | holder : fillHolders & ~holder;
    if (was == (fillHolders != 0))
        return;
    if (fillHolders != 0)
    {
        fillGesture = std::make_unique<HostParam>(*ctx.proc, tess::ids::fill);
        fillGesture->gesture(true);
        fillGesture->set(1.0f);
    }
    else if (fillGesture != nullptr)
    {
        fillGesture->set(0.0f);
        fillGesture->gesture(false);
        fillGesture.reset();
    }
}

bool Root::pressFillKey(const juce::KeyPress& key)
{
    const auto code = juce::CharacterFunctions::toLowerCase((juce::juce_wchar)key.getKeyCode());
    // Shift counts as a modifier here, so Shift+F is refused like Ctrl+F.
    if (code != 'f' || key.getModifiers().isAnyModifierKeyDown())
        return false;
    holdFill(fillByKey, true);
    return true;
}

void Root::releaseFillKey()
{
    if ((fillHolders & fillByKey) != 0 && !juce::KeyPress::isKeyCurrentlyDown('f') &&
        !juce::KeyPress::isKeyCurrentlyDown('F'))
        holdFill(fillByKey, false);
}

} // namespace tessui
