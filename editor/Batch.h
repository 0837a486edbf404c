#pragma once

// Collects a view's many small shapes and texts by colour and draws each colour in one go: the
// software renderer pays per fill call far more than per shape, so a grid of a thousand cells is a
// few dozen fills. Shapes of one colour are filled as one path (where they overlap, the overlap is
// covered once). Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tessui
{

class Batch
{
public:
    /** The clip of g decides which shapes are kept: those outside it are dropped at once. */
    explicit Batch(const juce::Graphics& g) : clip(g.getClipBounds().toFloat()) {}

    /** True when the area shows inside the clip. */
    bool visible(juce::Rectangle<float> area) const { return clip.intersects(area); }

    void roundedRect(juce::Colour c, juce::Rectangle<float> r, float radius);
    void rect(juce::Colour c, juce::Rectangle<float> r);
    /** A path (made at the origin) placed at an offset. */
    void path(juce::Colour c, const juce::Path& p, juce::Point<float> at);
    /** Text laid out as Graphics::drawText lays it out, without ellipsis. */
    void text(juce::Colour c, const juce::Font& f, const juce::String& s, juce::Rectangle<float> area,
              juce::Justification j);

    /** Fills every colour's shapes in the order the colours first came, then every colour's texts. */
    void draw(juce::Graphics& g) const;

private:
    juce::Path& pathFor(juce::Colour c);
    juce::Rectangle<float> clip;
    std::vector<std::pair<juce::Colour, juce::Path>> fills;
    std::vector<std::pair<juce::Colour, juce::GlyphArrangement>> texts;
};

} // namespace tessui
