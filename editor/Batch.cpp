/*
 * Gathers shapes and text by colour, so that a batch is painted with one path fill and one glyph
 * drawing per colour. The adding methods drop what visible() rejects and append the rest to fills
 * or texts, which draw() paints without emptying them. Fills all go below text, and colours are
 * painted in order of first use, so overlapping shapes of different colours need not stack in the
 * order they were added.
 */
#include "editor/Batch.h"

namespace tessui
{

juce::Path& Batch::pathFor(juce::Colour c)
{
    for (auto& f : fills)
        if (f.first == c)
            return f.second;
    fills.emplace_back(c, juce::Path());
    return fills.back().second;
}

void Batch::roundedRect(juce::Colour c, juce::Rectangle<float> r, float radius)
{
    if (visible(r))
        pathFor(c).addRoundedRectangle(r, radius);
}

void Batch::rect(juce::Colour c, juce::Rectangle<float> r)
{
    if (visible(r))
        pathFor(c).addRectangle(r);
}

void Batch::path(juce::Colour c, const juce::Path& p, juce::Point<float> at)
{
    // The bounds are moved by the same offset as the path, so the test sees its final place.
    if (visible(p.getBounds() + at))
        pathFor(c).addPath(p, juce::AffineTransform::translation(at));
}

void Batch::text(juce::Colour c, const juce::Font& f, const juce::String& s, juce::Rectangle<float> area,
                 juce::Justification j)
{
    if (s.isEmpty() || !visible(area))
        return;
    auto* glyphs = [&]() -> juce::GlyphArrangement*
    {
        for (auto& t : texts)
            if (t.first == c)
                return &t.second;
        texts.emplace_back(c, juce::GlyphArrangement());
        return &texts.back().second;
    }();
    auto& line = shaped(f, s);
    // Placed as Graphics::drawText places a line: its advance and the font's height in the area.
    const float width = line.getNumGlyphs() > 0 ? line.getGlyph(line.getNumGlyphs() - 1).getRight() : 0.0f;
    const auto box = j.appliedToRectangle(juce::Rectangle<float>(width, f.getHeight()), area);
    for (int i = 0; i < line.getNumGlyphs(); ++i)
    {
        auto glyph = line.getGlyph(i);
        // The shaped line has its baseline at y = 0, so adding the ascent puts its top at the
        // box's top. Only the copy moves; the kept line stays at the origin for its next use.
        glyph.moveBy(box.getX(), box.getY() + f.getAscent());
        glyphs->addGlyph(glyph);
    }
}

juce::GlyphArrangement& Batch::shaped(const juce::Font& f, const juce::String& s)
{
    for (auto& shape : shapes)
        if (shape.height == f.getHeight() && shape.text == s)
            return shape.glyphs;
    shapes.push_back({s, f.getHeight(), {}});
    shapes.back().glyphs.addLineOfText(f, s, 0.0f, 0.0f);
    return shapes.back().glyphs;
}

void Batch::draw(juce::Graphics& g) const
{
    for (const auto& f : fills)
    {
        g.setColour(f.first);
        g.fillPath(f.second);
    }
    for (const auto& t : texts)
    {
        g.setColour(t.first);
        t.second.draw(g);
    }
}

} // namespace tessui
