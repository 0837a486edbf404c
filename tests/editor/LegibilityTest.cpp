// Legibility measured on the pictures the render tool's --snapshot writes, in both looks, at the
// smallest window (960 wide) and at the canvas's own size: every kind of text reaches its height and
// 4.5:1 against what it is drawn on, and steps, lane bars and the playhead 3:1 against an empty step.
// Heights come from the ink on the picture and the font's own shapes, not from the code's sizes.

#include "EditorRig.h"

#include "editor/Layout.h"
#include "editor/TrackList.h"

namespace layout = tessui::layout;

namespace
{
/** The session pictured: the starter session with every kind of step mark on track 1. */
juce::File sessionFile(const juce::File& folder)
{
    TessarineProcessor proc;
    {
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        auto& t = proc.project->current.tracks[0];
        t.steps[1] = tess::Step{1, 1, 50, 1, 100, 0, 0, 0};    // velocity 1
        t.steps[2] = tess::Step{1, 127, 50, 1, 50, 0, 0, 0};   // chance 50
        t.steps[5] = tess::Step{1, 127, 50, 3, 100, 0, 0, 0};  // three repeats
        t.steps[6] = tess::Step{1, 127, 50, 1, 100, 0, -5, 0}; // pitch -5
    }
    juce::MemoryBlock state;
    proc.getStateInformation(state);
    const auto file = folder.getChildFile("legible.state");
    EXPECT_TRUE(file.replaceWithData(state.getData(), state.getSize()));
    return file;
}

/** The picture --snapshot writes after two bars of the session. */
juce::Image snapshot(const juce::File& state, bool dark, int width)
{
    const auto png =
        state.getSiblingFile("shot-" + juce::String(dark ? "dark" : "light") + juce::String(width) + ".png");
    juce::ChildProcess tool;
    EXPECT_TRUE(tool.start(juce::StringArray{ORLUNE_RENDER_TOOL, "--state", state.getFullPathName(), "--bars",
                                             "2", "--snapshot", png.getFullPathName(), "--look",
                                             dark ? "dark" : "light", "--width", juce::String(width)}));
    EXPECT_TRUE(tool.waitForProcessToFinish(60000));
    png.copyFileTo(juce::File("/tmp/legi").getChildFile(png.getFileName()));
    return juce::ImageFileFormat::loadFrom(png);
}

/** A canvas rectangle in the picture's pixels. */
juce::Rectangle<int> scaled(juce::Rectangle<float> canvas, float s)
{
    return (canvas * s).getSmallestIntegerContainer();
}

/** The most common colour of an area: what text or a mark is drawn on. */
juce::Colour background(const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> seen;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++seen[image.getPixelAt(x, y).getARGB()];
    return juce::Colour(
        std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })
            ->first);
}

/** The ink of an area: its pixel furthest from the background. */
juce::Colour ink(const juce::Image& image, juce::Rectangle<int> area, juce::Colour bg)
{
    juce::Colour best = bg;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt(x, y); tessui::contrast(c, bg) > tessui::contrast(best, bg))
                best = c;
    return best;
}

/** The height of the ink in an area, in pixels to a fraction: from its first to its last row, less
    what the edge rows miss of full cover. A row's cover is its most covered pixel (how far it is from
    the background towards the ink, in luminance), taken relative to the rows between, so thin strokes
    count as much as thick ones. */
float inkHeight(const juce::Image& image, juce::Rectangle<int> area)
{
    const auto bg = background(image, area), full = ink(image, area, bg);
    const auto lum = [](juce::Colour c)
    { return 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue(); };
    const float span = lum(full) - lum(bg);
    std::vector<float> rows;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        float row = 0.0f;
        for (int x = area.getX(); x < area.getRight(); ++x)
            row = juce::jmax(row, juce::jlimit(0.0f, 1.0f, (lum(image.getPixelAt(x, y)) - lum(bg)) / span));
        rows.push_back(row);
    }
    const auto inked = [](float r) { return r > 0.05f; };
    const auto first = std::find_if(rows.begin(), rows.end(), inked);
    const auto last = std::find_if(rows.rbegin(), rows.rend(), inked).base() - 1;
    if (first == rows.end() || last <= first)
        return 0.0f;
    const float inside = last - first > 1 ? *std::max_element(first + 1, last) : 1.0f;
    return (float)(last - first + 1) - (1.0f - juce::jmin(1.0f, *first / inside)) -
           (1.0f - juce::jmin(1.0f, *last / inside));
}

/** The height of a string's ink in the bold face at a font height of 1: from the glyphs' outlines. */
float inkPerHeight(const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(tessui::fnt(100.0f, true), text, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath(outline);
    return outline.getBounds().getHeight() / 100.0f;
}

struct Text
{
    const char* what;
    juce::Rectangle<float> area; // on the canvas, around the text and clear of other ink
    const char* shown;           // the text as drawn, for the font's proportions
    bool caption;
};

/** Every kind of text the editor draws, where the pictured session shows it. */
std::vector<Text> texts()
{
    const auto cell = [](int column, int row)
    {
        return (tessui::TrackList::col(column, row) + layout::trackList.getPosition())
            .toFloat()
            .reduced(2.0f, 3.0f);
    };
    const auto top = [](juce::Rectangle<int> r)
    { return r.toFloat().withHeight(0.42f * (float)r.getHeight()).withTrimmedTop(2.0f).reduced(4.0f, 0.0f); };
    const auto bottom = [](juce::Rectangle<int> r)
    { return r.toFloat().withTrimmedTop(0.42f * (float)r.getHeight()).reduced(3.0f, 2.0f); };
    const float w = 936.0f / 16.0f;
    return {
        {"a button's caption", layout::rec.toFloat().reduced(4.0f, 8.0f), "REC", false},
        {"a lit button's caption", layout::sounds.toFloat().reduced(4.0f, 8.0f), "SOUNDS", false},
        {"a value's label", top(layout::tempo), "TEMPO", true},
        {"a value", bottom(layout::tempo), "124.0", false},
        {"a choice", bottom(layout::feel), "Classic", false},
        {"a track's pan", bottom(layout::pan), "C", false},
        {"a track's output", bottom(layout::output), "Main", false},
        {"a column title",
         juce::Rectangle<float>((float)(layout::kLeft + tessui::TrackList::col(2, 0).getX()),
                                (float)layout::kRulerY, (float)tessui::TrackList::col(2, 0).getWidth(),
                                (float)layout::kRulerHeight),
         "CH", true},
        {"the scenes' caption", layout::scenesCaption.toFloat(), "SCENES", true},
        {"a scene button", layout::scene(0).toFloat().reduced(4.0f, 3.0f), "1", false},
        {"the logo's subtitle", juce::Rectangle<float>(22, 33, 190, 14), "16-TRACK STEP SEQUENCER", true},
        {"a note name", cell(1, 0), "C1", false},
        {"a channel", cell(2, 0), "1", false},
        {"a length", cell(3, 0), "16", false},
        {"a KEY flag that is on", cell(6, 8), "KEY", false},
        {"a mute switch", cell(7, 0), "M", false},
        {"a ruler number",
         layout::ruler.toFloat().withWidth(w).withX(layout::ruler.getX() + w).reduced(2.0f, 1.0f), "2",
         false},
        {"the section caption", layout::sectionCaption.toFloat().withWidth(50.0f), "TRACK", false},
        {"the help line", layout::help.toFloat().withWidth(44.0f).expanded(0.0f, 1.0f), "Hover", false},
        {"a lane value on its bar",
         juce::Rectangle<float>((float)layout::kGridX + 6.0f, (float)layout::kLaneY + 13.0f, w - 12.0f,
                                12.0f),
         "118", false},
        {"a lane value over its bar",
         juce::Rectangle<float>((float)layout::kGridX + w + 6.0f, (float)layout::kLaneY + 93.0f, w - 12.0f,
                                12.0f),
         "1", false},
        {"a root note", layout::scaleNotes.toFloat().withWidth(24.0f).reduced(3.0f, 10.0f), "C", false},
        {"a note out of the scale",
         layout::scaleNotes.toFloat().withWidth(24.0f).withX(534.0f).reduced(3.0f, 9.0f), "C#", false},
        {"a pitch on a step",
         juce::Rectangle<float>((float)layout::kGridX + 6.0f * w + 4.0f, (float)layout::kViewsY + 3.0f,
                                w - 8.0f, 11.0f),
         "-5", false},
        {"a repeat count",
         juce::Rectangle<float>((float)layout::kGridX + 5.0f * w + 4.0f, (float)layout::kViewsY + 13.0f,
                                w - 8.0f, 12.0f),
         "\xc3\x97"
         "3",
         false},
        {"a page button that is on", layout::page(0).toFloat().reduced(4.0f, 3.0f), "1-16", false},
    };
}

struct Mark
{
    const char* what;
    juce::Point<float> at, empty; // centres of the mark and of an empty step, on the canvas
};

/** Steps, lane bars and the playhead, each with an empty step to hold it against. */
std::vector<Mark> marks()
{
    const float w = 936.0f / 16.0f, h = (float)layout::kRowHeight;
    const auto step = [&](int row, int column)
    {
        return juce::Point<float>((float)layout::kGridX + ((float)column + 0.5f) * w,
                                  (float)layout::kViewsY + ((float)row + 0.5f) * h);
    };
    const auto bar = [&](int column)
    {
        return juce::Point<float>((float)layout::kGridX + ((float)column + 0.5f) * w,
                                  (float)(layout::kLaneY + layout::kLaneHeight - 8));
    };
    return {
        {"a step at velocity 127", step(0, 0), step(0, 3)},
        {"a step at velocity 1", step(0, 1), step(0, 3)},
        {"a KEY track's step", step(8, 0), step(8, 1)},
        {"a chance step's fill", step(0, 2) + juce::Point<float>(0, 8), step(0, 3)},
        {"the playhead on an empty step", step(1, 15), step(1, 14)},
        {"a lane bar of a step that is on", bar(0), step(1, 14)},
        {"a lane bar of a step that is off", bar(3), step(1, 14)},
    };
}
} // namespace

class Legibility : public ::testing::TestWithParam<std::tuple<bool, int>>
{
};

TEST_P(Legibility, TextIsTallEnoughAndEveryMarkStandsOutInTheSnapshot)
{
    const auto [dark, width] = GetParam();
    editor_rig::TempHome home;
    const auto image = snapshot(sessionFile(home.dir), dark, width);
    ASSERT_TRUE(image.isValid());
    ASSERT_EQ(image.getWidth(), width);
    const float s = (float)width / 1280.0f;
    const float textMin = width == 960 ? 9.0f : 11.0f, captionMin = width == 960 ? 8.0f : 11.0f;

    for (const auto& t : texts())
    {
        const auto area = scaled(t.area, s);
        const auto bg = background(image, area);
        const float ratio = tessui::contrast(ink(image, area, bg), bg);
        const float px = inkHeight(image, area) / inkPerHeight(juce::CharPointer_UTF8(t.shown));
        EXPECT_GE(ratio, 4.5f) << t.what;
        EXPECT_GE(px, t.caption ? captionMin : textMin) << t.what;
    }
    for (const auto& m : marks())
    {
        const auto at = (m.at * s).roundToInt(), empty = (m.empty * s).roundToInt();
        EXPECT_GE(tessui::contrast(image.getPixelAt(at.x, at.y), image.getPixelAt(empty.x, empty.y)), 3.0f)
            << m.what;
    }
}

INSTANTIATE_TEST_SUITE_P(LooksAndWidths, Legibility,
                         ::testing::Combine(::testing::Values(false, true), ::testing::Values(960, 1280)),
                         [](const auto& p)
                         {
                             return juce::String(std::get<0>(p.param) ? "Dark" : "Light").toStdString() +
                                    std::to_string(std::get<1>(p.param));
                         });

TEST(Legibility, TheSmallTargetsAreAtLeast24PixelsSquare)
{
    // At 1280 wide a canvas pixel is a screen pixel.
    const auto notes = layout::scaleNotes;
    EXPECT_GE(notes.getWidth() / 12, 24);
    EXPECT_GE(notes.getHeight(), 24);
    for (const int column : {7, 8}) // M and S
    {
        const auto cell = tessui::TrackList::col(column, 0);
        EXPECT_GE(cell.getWidth(), 24);
        EXPECT_GE(cell.getHeight(), 24);
    }
    for (int i = 0; i < tess::kScenes; ++i)
    {
        EXPECT_GE(layout::scene(i).getWidth(), 24);
        EXPECT_GE(layout::scene(i).getHeight(), 24);
    }
}
