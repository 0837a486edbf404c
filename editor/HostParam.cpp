/*
 * Reads a host parameter through a cached atomic and writes it through the processor, choosing by
 * the open flag between the drag's gesture and a single write.
 */
#include "editor/HostParam.h"

namespace tessui
{

// The lookup uses the member id, since paramId is already moved from, so id must stay declared
// before raw.
HostParam::HostParam(TessarineProcessor& p, juce::String paramId)
    : proc(p), id(std::move(paramId)), raw(p.params.getRawParameterValue(id))
{
}

float HostParam::get() const
{
    return raw != nullptr ? raw->load() : 0.0f;
}

void HostParam::set(float plainValue)
{
    if (open)
        proc.setValueInGesture(id, plainValue);
    else
        proc.setValue(id, plainValue);
}

void HostParam::gesture(bool begin)
{
    // A repeated begin or end is dropped, which keeps beginGesture and endGesture paired.
    if (begin == open)
        return;
    open = begin;
    if (begin)
        proc.beginGesture(id);
    else
        proc.endGesture(id);
}

std::function<float()> HostParam::getter(TessarineProcessor& proc, const juce::String& id)
{
    const auto* raw = proc.params.getRawParameterValue(id);
    return [raw] { return raw != nullptr ? raw->load() : 0.0f; };
}

std::function<void(float)> HostParam::setter(TessarineProcessor& proc, const juce::String& id)
{
    return [&proc, id](float v) { proc.setValue(id, v); };
}

HostParam::Callbacks HostParam::link(TessarineProcessor& proc, const juce::String& id)
{
    auto p = std::make_shared<HostParam>(proc, id);
    return {[p] { return p->get(); }, [p](float v) { p->set(v); }, [p](bool begin) { p->gesture(begin); }};
}

} // namespace tessui
