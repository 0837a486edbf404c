// The editor window, the canvas and its refresh pass, against a real processor.

#include "EditorRig.h"
#include "editor/HostParam.h"

using editor_rig::EditorRig;
namespace mouse = editor_rig::mouse;

// Asked widths are limited to 960 to 2240 and the height follows at 760/1280 of the width: 1920
// gives 1140, while 800 is raised to 960 by 570 and 3000 is cut to 2240 by 1330.
TEST(EditorFrame, OpensAt1280By760AndScalesWithTheWidthAtAFixedAspectRatio)
{
    EditorRig rig;
    EXPECT_TRUE(rig.proc->hasEditor());
    EXPECT_EQ(rig.editor->getWidth(), 1280);
    EXPECT_EQ(rig.editor->getHeight(), 760);

    // askedWidth is what the host requests; the rest is the outcome after limiting, with scale
    // equal to width / 1280, so 960 gives 0.75.
    struct Case
    {
        int askedWidth, width, height;
        float scale;
    };
    for (const auto c : {Case{1920, 1920, 1140, 1.5f}, Case{800, 960, 570, 0.75f},
                         Case{3000, 2240, 1330, 1.75f}, Case{1280, 1280, 760, 1.0f}})
    {
        // As a host asks for a new width: the right edge moves, the constrainer answers.
        rig.editor->getConstrainer()->setBoundsForComponent(rig.editor.get(), {0, 0, c.askedWidth, 760},
                                                            false, false, false, true);
        EXPECT_EQ(rig.editor->getWidth(), c.width) << c.askedWidth;
        EXPECT_EQ(rig.editor->getHeight(), c.height) << c.askedWidth;
        EXPECT_EQ(rig.root().getTransform(), juce::AffineTransform::scale(c.scale)) << c.askedWidth;
        // Only the transform scales. The canvas keeps its own 1280 x 760 coordinates, which is why
        // fixed positions such as those given to widgetAt hold at every window size.
        EXPECT_EQ(rig.root().getBounds(), juce::Rectangle<int>(0, 0, 1280, 760));
    }
}

TEST(EditorFrame, SpaceTogglesPlayTabAndReturnStayInTheEditorAndOtherKeysPassThrough)
{
    EditorRig rig;
    rig.proc->setValue("sync", 0.0f);
    ASSERT_FALSE(rig.proc->engine.playing.load());
    EXPECT_TRUE(rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_TRUE(rig.proc->engine.playing.load());
    EXPECT_TRUE(rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_FALSE(rig.proc->engine.playing.load());

    for (const auto& key :
         {juce::KeyPress(juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, ' '),
          juce::KeyPress(juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, ' '),
          juce::KeyPress(juce::KeyPress::spaceKey, juce::ModifierKeys::altModifier, ' '), juce::KeyPress('a'),
          juce::KeyPress(juce::KeyPress::F5Key), juce::KeyPress(juce::KeyPress::escapeKey)})
        EXPECT_FALSE(rig.editor->keyPressed(key)) << key.getTextDescription();
    EXPECT_FALSE(rig.proc->engine.playing.load());
    // Tab and Return are the editor's own: they never move the focus to the window around it.
    for (const auto& key : {juce::KeyPress(juce::KeyPress::tabKey), juce::KeyPress(juce::KeyPress::returnKey),
                            juce::KeyPress(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)})
        EXPECT_TRUE(rig.editor->keyPressed(key)) << key.getTextDescription();
}

TEST(EditorFrame, AStatusMessageShowsFor3500MillisecondsThenTheHoverHelpReturns)
{
    EditorRig rig;
    EXPECT_EQ(rig.root().helpText, tessui::kDefaultHelp);
    // The limit is exclusive: a message aged 3499 ms still shows and one aged 3500 ms is gone.
    for (const auto& [age, shown] :
         {std::pair{0, true}, std::pair{3499, true}, std::pair{3500, false}, std::pair{60000, false}})
    {
        juce::String help;
        for (;;) // the millisecond counter must not move between posting and reading
        {
            const auto now = juce::Time::getMillisecondCounter();
            rig.ctx().status = "Stored scene 3";
            // The subtraction is unsigned so that it wraps instead of overflowing when the counter
            // is smaller than the age: 1000 - 60000 becomes 4294908296, stored as the int -59000.
            rig.ctx().statusTime = (int)(now - (juce::uint32)age);
            help = rig.root().currentHelp();
            // An unchanged counter proves that currentHelp() saw exactly the intended age.
            // Otherwise the round is repeated, since one millisecond of drift turns 3499 into 3500
            // and flips the expected result.
            if (juce::Time::getMillisecondCounter() == now)
                break;
        }
        EXPECT_EQ(help, shown ? "Stored scene 3" : tessui::kDefaultHelp) << age;
    }
    // The time is fresh here, so only the empty text can bring the default help back.
    rig.ctx().status = {};
    rig.ctx().statusTime = (int)juce::Time::getMillisecondCounter();
    EXPECT_EQ(rig.root().currentHelp(), tessui::kDefaultHelp) << "an empty message shows nothing";
}

TEST(EditorFrame, TheHelpLineShowsTheHelpOfWhatThePointerIsOver)
{
    EditorRig rig;
    const auto over = [&](juce::Point<int> canvas)
    {
        // A pointer move as the window system delivers it to the editor's window.
        rig.editor->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                                rig.editor->getLocalPoint(&rig.root(), canvas.toFloat()), {},
                                                juce::MouseInputSource::defaultPressure, 0.0f,
                                                juce::Time::currentTimeMillis());
        rig.tick();
        return rig.root().helpText;
    };
    EXPECT_EQ(over(tessui::layout::look.getCentre()),
              "Switch between the light and the dark look. Your choice is remembered for every project.");
    EXPECT_TRUE(over({600, 300}).startsWith("Click a step to switch it, drag to paint"));
    EXPECT_EQ(over({1275, 30}), tessui::kDefaultHelp) << "the canvas background";
}

TEST(EditorFrame, ColumnsAreAPageOfTheLongestTracksSpanAndTheCaptionTheClampedSelection)
{
    EditorRig rig;
    struct Case
    {
        int len, zoom, span, columns;
    };
    for (const auto& c :
         {Case{16, 64, 16, 16}, Case{17, 64, 32, 32}, Case{32, 64, 32, 32}, Case{33, 64, 64, 64},
          Case{64, 64, 64, 64}, Case{200, 64, 64, 64}, Case{1, 64, 16, 16}, Case{64, 16, 64, 16},
          Case{64, 32, 64, 32}, Case{20, 32, 32, 32}, Case{12, 32, 16, 16}})
    {
        rig.root().setZoom(c.zoom);
        rig.ctx().write([len = c.len](tess::Pattern& p) { p.tracks[5].len = (juce::uint8)len; });
        rig.tick();
        EXPECT_EQ(rig.ctx().span, c.span) << c.len << " at " << c.zoom;
        EXPECT_EQ(rig.ctx().displaySteps, c.columns) << c.len << " at " << c.zoom;
        EXPECT_EQ(rig.root().shownSteps, c.columns) << c.len << " at " << c.zoom;
    }
    for (const auto& [sel, caption] :
         {std::pair{15, "TRACK 16"}, std::pair{-4, "TRACK 1"}, std::pair{99, "TRACK 16"}})
    {
        rig.proc->engine.selectedTrack = sel;
        EXPECT_EQ(rig.root().sectionCaption(), caption);
    }
}

TEST(EditorFrame, TheLogoWordsFitIn182PixelsWithAGapOfAQuarterOfTheirHeight)
{
    const auto l = tessui::Root::logoLayout();
    const float wide = l.first + l.gap + l.second;
    // The half pixel above 182 leaves room for rounding in the measured text widths.
    EXPECT_LE(wide, 182.5f);
    EXPECT_NEAR(l.gap, 0.26f * l.font.getHeight(), 1e-4);
    const auto full = tessui::fnt(20.0f, true);
    // Text widths depend on the font in use, so both outcomes are accepted: a pair that had to
    // shrink must nearly fill the space, and one that did not must keep the full height.
    if (l.font.getHeight() < full.getHeight())
        EXPECT_GT(wide, 181.0f) << "a shrunk pair fills the 182 pixels";
    else
        EXPECT_EQ(l.font.getHeight(), full.getHeight());
}

TEST(EditorFrame, PaintsTheBackgroundTheLogoAndTheWidgetFacesInBothLooks)
{
    for (const bool dark : {false, true})
    {
        EditorRig rig;
        tessui::Col::set(dark);
        bool on = false;
        float value = 50;
        // In the free room over the grid, left of the page buttons, on the canvas background.
        auto* tog = rig.root().add<tessui::Tog>({340, 106, 60, 24}, "T", "help");
        tog->isOn = [&on] { return on; };
        rig.root().add<tessui::Val>(
            {420, 106, 60, 40}, "V", 0.0f, 100.0f, 0.0f, [&value] { return value; },
            [&value](float v) { value = v; }, [](float) { return juce::String("8888"); }, "help");
        rig.tick();
        auto shot = rig.snapshot();
        using tessui::Col;
        EXPECT_COLOUR(shot, 640, 115, Col::bg) << dark;
        EXPECT_COLOUR(shot, 14, 20, Col::orange) << "logo bar";
        EXPECT_COLOUR(shot, 344, 110, Col::panelHi) << "a Tog off";
        EXPECT_COLOUR(shot, 420, 107, Col::bg) << "the one-pixel margin";
        on = true;
        rig.tick();
        shot = rig.snapshot();
        EXPECT_COLOUR(shot, 344, 110, Col::orange) << "a Tog on";
        tog->red = true;
        tog->repaint();
        EXPECT_COLOUR(rig.snapshot(), 344, 110, Col::red) << "a red Tog on";

        // The value's digits are drawn in the bright accent: some pixel of the value row has it.
        bool found = false;
        for (int y = 124; y < 146 && !found; ++y)
            for (int x = 425; x < 475 && !found; ++x)
                found = editor_rig::near(shot.getPixelAt(x, y), Col::orangeHi, 24);
        EXPECT_TRUE(found) << "value colour " << dark;
        tessui::Col::set(false);
    }
}

TEST(EditorFrame, AnIdleEditorPaintsNothingAndAHostAutomationMoveShowsOnTheNextTick)
{
    const int paintsBefore = tessui::paintCount();
    EditorRig rig;
    const auto link = tessui::HostParam::link(*rig.proc, "swing");
    auto* swing = rig.root().add<tessui::Val>(
        {500, 200, 60, 40}, "SWING", 0.0f, 100.0f, 0.0f, link.get, link.set,
        [](float v) { return juce::String(juce::roundToInt(v)) + "%"; }, "");
    rig.tick();
    editor_rig::settle(paintsBefore);         // the window's first paint can come late on a loaded machine
    editor_rig::expectNoRepaint([] {}, 2000); // about sixty timer ticks
    tessui::paintCount() = 0;

    // The host moves the parameter (automation): the widget shows it on the next refresh pass.
    rig.proc->getParameters()[0]->setValueNotifyingHost(0.55f);
    rig.tick();
    EXPECT_EQ(swing->shown, "55%");
    editor_rig::pump(100);
    EXPECT_GT(tessui::paintCount(), 0);
}

TEST(EditorFrame, EveryHelpTextFitsTheHelpLine)
{
    EditorRig rig;
    const auto font = tessui::fnt(tessui::kChoice, false);
    const float room = (float)tessui::layout::help.getWidth();
    std::vector<juce::Component*> all(rig.root().widgets.begin(), rig.root().widgets.end());
    for (auto* view : {(juce::Component*)&rig.root().grid, (juce::Component*)&rig.root().laneView,
                       (juce::Component*)&rig.root().ruler})
        all.push_back(view);
    for (auto* c : all)
    {
        const auto help = c->getProperties()["help"].toString();
        EXPECT_LE(font.getStringWidthFloat(help), room) << c->getComponentID() << ": " << help;
    }
    for (int column = 0; column < tessui::TrackList::numColumns(); ++column)
        EXPECT_LE(font.getStringWidthFloat(tessui::TrackList::help(column)), room) << column;
}
