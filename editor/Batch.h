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
    /** The clip of g decides which shapes are kept: those outside it are dropped at once. The clip's
        region counts, not its bounds: playheads moving in every row leave a few cells dirty far apart. */
    explicit Batch(const juce::Graphics& g) : graphics(g), clip(g.getClipBounds().toFloat()) {}

    /** True when the area shows inside the clip. */
    bool visible(juce::Rectangle<float> area) const
    {
        return clip.intersects(area) && graphics.clipRegionIntersects(area.getSmallestIntegerContainer());
    }

    void roundedRect(juce::Colour c, juce::Rectangle<float> r, float radius);
    void rect(juce::Colour c, juce::Rectangle<float> r);
    /** A path (made at the origin) placed at an offset. */
    void path(juce::Colour c, const juce::Path& p, juce::Point<float> at);
    /** Text placed in the area by its justification, without ellipsis. A string is shaped once per
        batch, however often it repeats (a grid of repeat counts). */
    void text(juce::Colour c, const juce::Font& f, const juce::String& s, juce::Rectangle<float> area,
              juce::Justification j);

    /** Fills every colour's shapes in the order the colours first came, then every colour's texts. */
    void draw(juce::Graphics& g) const;

private:
    juce::Path& pathFor(juce::Colour c);
    juce::GlyphArrangement& shaped(const juce::Font& f, const juce::String& s);
    const juce::Graphics& graphics;
    juce::Rectangle<float> clip;
    std::vector<std::pair<juce::Colour, juce::Path>> fills;
    std::vector<std::pair<juce::Colour, juce::GlyphArrangement>> texts;
    struct Shape
    {
        juce::String text;
        float height;
        juce::GlyphArrangement glyphs; // on the baseline at the origin
    };
    std::vector<Shape> shapes;
};

} // namespace tessui
