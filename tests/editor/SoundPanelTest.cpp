// The SOUND page of the tools area, the instrument's name on every track row, and the instruments by
// kind, driven with synthesised events against a real processor.

#include "ViewsFixture.h"

#include "editor/Instruments.h"
#include "editor/Layout.h"
#include "plugin/ParamIds.h"
#include "sound/DrumVoice.h"

#include <set>

using editor_rig::EditorRig;
namespace mouse = editor_rig::mouse;
namespace ids = tess::ids;
using tessui::Pick;
using tessui::Tog;
using tessui::TypeIn;
using tessui::Val;

namespace
{
constexpr int kSoundColumn = 9; // the list's columns by index: TRK ... SOLO, then SOUND

// The point is in the track list's own coordinates, as the synthesised events sent to the list
// need it; a pixel of an editor snapshot needs the list's position added.
juce::Point<float> soundCell(int row)
{
    return tessui::TrackList::col(kSoundColumn, row).toFloat().getCentre();
}

/** Whether the value or choice widget with the ID shows (a lane tab may share a picker's name). */
bool showing(EditorRig& rig, const juce::String& id)
{
    // Toggles are passed over first because two widgets can carry one ID: "SOUND" is both a tab
    // and a picker, and the tab stays on screen under either page, so it could give the wrong
    // answer for the picker. An ID that no other kind of widget has falls through to the toggle
    // lookup below.
    for (auto* w : rig.root().widgets)
        if (w->getComponentID() == id && dynamic_cast<Tog*>(w) == nullptr)
            return w->isVisible();
    return rig.widget<Tog>(id).isVisible();
}
} // namespace

TEST(SoundPanel, TheTabsShowTheSelectedTracksSoundOrItsTools)
{
    EditorRig rig;
    rig.tick();
    const char* const soundPage[] = {"SOUND",   "LEVEL",   "PAN",  "OUTPUT", "MACRO 1",
                                     "MACRO 2", "MACRO 3", "TUNE", "DECAY"};
    const char* const toolsPage[] = {"PULSES", "ROTATE", "REPEATS", "NEW NOTES", "HUMANIZE", "CLEAR TRACK"};
    auto& soundTab = rig.widget<Tog>("SOUND");
    auto& toolsTab = rig.widget<Tog>("EUCLID + TOOLS");
    // Both lists are checked on each call, one for being shown and the other for being hidden, so
    // a page that opens without closing the other fails. The tabs' lit states must be opposite
    // too.
    const auto expectPage = [&](bool sound)
    {
        for (const auto* id : soundPage)
            EXPECT_EQ(showing(rig, id), sound) << id;
        for (const auto* id : toolsPage)
            EXPECT_EQ(showing(rig, id), !sound) << id;
        for (const auto* id : {"UNDO", "REDO", "COPY TRACK", "PASTE TRACK"})
            EXPECT_TRUE(showing(rig, id)) << id << " under either page";
        EXPECT_EQ(soundTab.on, sound);
        EXPECT_EQ(toolsTab.on, !sound);
    };
    expectPage(true); // a new editor opens on the track's sound

    mouse::click(toolsTab, 5, 5);
    rig.tick();
    expectPage(false);
    const auto image = rig.snapshot();
    EXPECT_COLOUR(image, tessui::layout::toolsTab.getX() + 6, tessui::layout::toolsTab.getY() + 4,
                  tessui::Col::orange);
    EXPECT_COLOUR(image, tessui::layout::soundTab.getX() + 6, tessui::layout::soundTab.getY() + 4,
                  tessui::Col::panelHi);

    mouse::click(soundTab, 5, 5);
    rig.tick();
    expectPage(true);
    EXPECT_EQ(rig.root().sectionCaption(), "TRACK 1");
}

TEST(SoundPanel, TheMacrosCarryTheInstrumentsNamesAndEveryValueFollowsTheSelectedTrack)
{
    EditorRig rig;
    // Tracks and macros count from 0 here: macro(1, 2) is the third macro of track 2, the one the
    // table below expects as BODY at 80%. Tracks 1 and 13 are left alone and so show the defaults.
    rig.proc->setValue(ids::macro(1, 2), 80.0f);
    rig.proc->setValue(ids::tune(1), -7.25f);
    rig.proc->setValue(ids::decay(1), 250.0f);
    rig.proc->setValue(ids::level(1), 60.0f);
    struct Case
    {
        int track;
        const char* labels[3];
        const char* shown[6]; // SOUND, three macros, TUNE, DECAY
    };
    const Case cases[] = {
        {0, {"PUNCH", "TONE", "SWEEP"}, {"Kick Analog", "50%", "50%", "50%", "0", "100%"}},
        {1, {"SNAPPY", "TONE", "BODY"}, {"Snare Analog", "50%", "50%", "80%", "-7.25", "250%"}},
        {12, {"POSITION", "MORPH", "PHASE"}, {"WT Drone", "50%", "50%", "50%", "0", "100%"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "track " << c.track + 1);
        rig.proc->engine.selectedTrack = c.track;
        rig.tick();
        EXPECT_EQ(rig.widget<Pick>("SOUND").shown, c.shown[0]);
        for (int k = 0; k < 3; ++k)
        {
            // Widget IDs count from 1 and the tables from 0: k = 2 reads MACRO 3, labels[2] and
            // shown[3], since shown[0] holds the instrument's name.
            auto& macro = rig.widget<Val>("MACRO " + juce::String(k + 1));
            EXPECT_EQ(macro.label, c.labels[k]);
            EXPECT_EQ(macro.shown, c.shown[1 + k]);
        }
        EXPECT_EQ(rig.widget<Val>("TUNE").shown, c.shown[4]);
        EXPECT_EQ(rig.widget<Val>("DECAY").shown, c.shown[5]);
        EXPECT_EQ(rig.widget<Val>("LEVEL").shown, c.track == 1 ? "60" : "100");
    }

    // The wheel moves TUNE a semitone a notch, with Shift an octave, and DECAY a percent; on the selected
    // track's parameters only. A Ctrl-click puts a value back to its default.
    rig.proc->engine.selectedTrack = 5;
    rig.tick();
    auto& tune = rig.widget<Val>("TUNE");
    mouse::wheel(tune, 1.0f);
    EXPECT_EQ(rig.proc->value(ids::tune(5)), 1.0f);
    mouse::wheel(tune, 1.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(rig.proc->value(ids::tune(5)), 13.0f);
    mouse::wheel(rig.widget<Val>("DECAY"), -1.0f);
    EXPECT_NEAR(rig.proc->value(ids::decay(5)), 99.0f, 1e-3f);
    mouse::click(tune, 10, 20, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ(rig.proc->value(ids::tune(5)), 0.0f);
    // Track 2's tuning from the start of the test is still there, so neither the wheel nor the
    // reset reached past the selected track.
    EXPECT_EQ(rig.proc->value(ids::tune(1)), -7.25f);
}

TEST(SoundPanel, PanMovesTheSelectedTracksPanByDragWheelTypingAndCtrlClick)
{
    EditorRig rig;
    rig.proc->engine.selectedTrack = 3;
    rig.tick();
    auto& pan = rig.widget<Val>("PAN");
    EXPECT_EQ(pan.shown, "C");

    // 200 across 150 pixels: a drag 30 pixels up is 40 to the right.
    mouse::down(pan, 10, 30);
    mouse::dragThrough(pan, {10, 30}, {{10, 20}, {10, 0}});
    mouse::up(pan, 10, 0);
    EXPECT_EQ(rig.proc->value(ids::pan(3)), 40.0f);
    rig.tick();
    EXPECT_EQ(pan.shown, "R40");
    mouse::wheel(pan, -1.0f, juce::ModifierKeys::shiftModifier);
    mouse::wheel(pan, -1.0f);
    EXPECT_EQ(rig.proc->value(ids::pan(3)), 29.0f);
    rig.tick();

    // The field opens on the side and the amount; a side typed before or after the number, or C.
    struct Case
    {
        const char* typed;
        float expected;
    };
    // The order matters, because each entry starts from the value the one before it left: "left"
    // is not a pan position, so it must leave the -60 typed just before it. "R250" is past the end
    // of the range and stops at 100.
    for (const auto c : {Case{"L25", -25}, Case{"30r", 30}, Case{"c", 0}, Case{"-60", -60}, Case{"left", -60},
                         Case{"R250", 100}})
    {
        pan.mouseDoubleClick(mouse::event(pan, {10, 30}, {}, {}, 2));
        auto* field = dynamic_cast<TypeIn*>(pan.getChildComponent(0));
        ASSERT_NE(field, nullptr);
        // The field opens with the text the widget shows, which is why the loop ends with a tick:
        // without it the widget could still show the value from before the last entry.
        EXPECT_EQ(field->getText(), pan.shown);
        field->setText(c.typed);
        field->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        editor_rig::pump(20);
        EXPECT_EQ(rig.proc->value(ids::pan(3)), c.expected) << c.typed;
        rig.tick();
    }
    EXPECT_EQ(pan.shown, "R100");

    mouse::click(pan, 10, 20, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ(rig.proc->value(ids::pan(3)), 0.0f) << "back to the centre";
    for (int t = 0; t < tess::kTracks; ++t)
        EXPECT_EQ(rig.proc->value(ids::pan(t)), 0.0f) << "track " << t + 1;
}

TEST(SoundPanel, OutputPutsTheSelectedTrackOnItsOwnOutputAsAnUndoStep)
{
    EditorRig rig;
    rig.proc->engine.selectedTrack = 4;
    rig.tick();
    auto& output = rig.widget<Pick>("OUTPUT");
    EXPECT_EQ(output.shown, "Main");
    mouse::down(output, 10, 10);
    ASSERT_TRUE(editor_rig::answerMenu(2)); // "Own output"
    // One bit per track, counted from 0: track 5 on its own output is 1 << 4 = 16.
    EXPECT_EQ(rig.proc->ownOutputs.load(), 1 << 4);
    rig.tick();
    EXPECT_EQ(output.shown, "Own");

    // It follows the selected track; the wheel toward the user takes the next choice.
    rig.proc->engine.selectedTrack = 0;
    rig.tick();
    EXPECT_EQ(output.shown, "Main");
    mouse::wheel(output, -1.0f);
    // The shift binds tighter than the OR, so this is 16 | 1 = 17: track 1 joins track 5 and does
    // not replace it.
    EXPECT_EQ(rig.proc->ownOutputs.load(), 1 << 4 | 1);
    rig.tick();

    rig.root().undo();
    EXPECT_EQ(rig.proc->ownOutputs.load(), 1 << 4);
    EXPECT_EQ(rig.ctx().status, "Undo: output");
    // Track 1 is still selected here, yet this undo takes back track 5's choice: the steps go back
    // newest first, whichever track is in view.
    rig.root().undo();
    EXPECT_EQ(rig.proc->ownOutputs.load(), 0);
    rig.root().redo();
    EXPECT_EQ(rig.proc->ownOutputs.load(), 1 << 4);
    rig.tick();
    rig.proc->engine.selectedTrack = 4;
    rig.tick();
    EXPECT_EQ(output.shown, "Own");
}

TEST(SoundPanel, TheInstrumentsComeByKindEachOnceInCatalogueOrder)
{
    const auto& sections = tessui::instrumentSections();
    const char* const headings[] = {"KICKS", "SNARES", "CLAPS", "HATS + CYMBALS", "TOMS + PERCUSSION",
                                    "BASS",  "SYNTH"};
    const std::set<int> kinds[] = {{dk::cats::Kick},
                                   {dk::cats::Snare},
                                   {dk::cats::Clap},
                                   {dk::cats::Hat, dk::cats::Cymbal},
                                   {dk::cats::Tom, dk::cats::Perc},
                                   {dk::cats::Bass},
                                   {dk::cats::Synth}};
    // Stops the test here on a different count, since the loop below uses the section's index to
    // read headings and kinds, which have seven entries each.
    ASSERT_EQ(sections.size(), 7u);
    std::set<int> seen;
    for (size_t s = 0; s < sections.size(); ++s)
    {
        EXPECT_EQ(sections[s].heading, headings[s]);
        EXPECT_EQ(sections[s].newColumn, s == 3 || s == 5) << "three columns: drums, the rest, pitched";
        EXPECT_TRUE(std::is_sorted(sections[s].items.begin(), sections[s].items.end()));
        for (const int n : sections[s].items)
        {
            EXPECT_TRUE(kinds[s].count(dk::instrument(n).category)) << dk::instrument(n).name;
            // One set serves all the sections, so an instrument listed under two headings fails as
            // surely as one listed twice under the same heading.
            EXPECT_TRUE(seen.insert(n).second) << dk::instrument(n).name << " once";
        }
    }
    EXPECT_EQ(seen.size(), 46u) << "every instrument that sounds, none that needs a sample or an input";
    EXPECT_EQ(sections[0].items.front(), 0);
    EXPECT_EQ(sections[6].items.back(), 43); // "Pluck"

    // The menu shows them under their headings, the current one ticked.
    const auto menu = Pick::menuOf(tessui::instrumentNames(), 8, sections);
    int headers = 0, items = 0, ticked = -1;
    // The iterator does not enter submenus unless asked to, so the items counted must be in the
    // menu itself. Headings are counted apart, and entries with an ID of 0, such as separators,
    // are left out.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            ++headers;
        else if (item.itemID > 0)
        {
            ++items;
            // Item IDs are the instrument's number plus one, because JUCE keeps 0 for a menu
            // closed without a choice: instrument 8 has ID 9. With no tick at all the result stays
            // -1.
            if (item.isTicked)
                ticked = item.itemID - 1;
        }
    }
    EXPECT_EQ(headers, 7);
    EXPECT_EQ(items, 46);
    EXPECT_EQ(ticked, 8);
}

TEST(SoundPanel, AnotherInstrumentStartsAsDesignedKeepsTuneAndDecayAndIsOneUndoStep)
{
    EditorRig rig;
    rig.proc->engine.selectedTrack = 2;
    // 10, 20 and 30: none is the default 50, so the check after the menu shows that all three were
    // reset. Track 4's first macro is set to 90 below as the one that must not change.
    for (int k = 0; k < 3; ++k)
        rig.proc->setValue(ids::macro(2, k), 10.0f * (float)(k + 1));
    rig.proc->setValue(ids::tune(2), 5.0f);
    rig.proc->setValue(ids::decay(2), 200.0f);
    rig.proc->setValue(ids::macro(3, 0), 90.0f);
    rig.tick();

    // SNARES is the second heading: its first item, "Snare Analog", is the eighth item down the menu.
    auto& sound = rig.widget<Pick>("SOUND");
    mouse::down(sound, 10, 10);
    // The answer counts the items down the menu, not the catalogue: seven kicks come first, so
    // item 8 is instrument 3.
    ASSERT_TRUE(editor_rig::answerMenu(8));
    EXPECT_EQ(rig.project().current.tracks[2].sound, 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(rig.proc->value(ids::macro(2, k)), 50.0f) << "macro " << k + 1;
    EXPECT_EQ(rig.proc->value(ids::tune(2)), 5.0f);
    EXPECT_EQ(rig.proc->value(ids::decay(2)), 200.0f);
    EXPECT_EQ(rig.proc->value(ids::macro(3, 0)), 90.0f) << "another track keeps its own";
    EXPECT_EQ(rig.proc->engine.auditionMask.load(), 1 << 2) << "the new sound plays once";
    rig.tick();
    EXPECT_EQ(rig.widget<Val>("MACRO 1").label, "SNAPPY");

    // A single undo must bring back the starter's instrument, so the resets of the macros may not
    // add a step of their own after the change of sound.
    rig.root().undo();
    EXPECT_EQ(rig.project().current.tracks[2].sound, 5) << "back to the starter's clap";
}

TEST(SoundPanel, EveryTrackRowNamesItsInstrumentWholeOrByItsFirstWords)
{
    // Names that fit are shown whole, a little narrowed if need be; one that still does not loses its
    // last words, never part of a word.
    const struct
    {
        const char* name;
        float width;
        const char* shown;
        bool narrowed;
    } cases[] = {{"Kick Analog", 200.0f, "Kick Analog", false},
                 {"Kick Analog", 58.0f, "Kick Analog", true},
                 {"Cymbal Analog", 58.0f, "Cymbal", false},
                 {"Zap", 58.0f, "Zap", false},
                 {"Cymbal Analog", 5.0f, "Cymbal", true}};
    for (const auto& c : cases)
    {
        // A fresh font for each case, since fitName narrows the one it is given and the checks
        // below read the scale it left.
        auto font = tessui::fnt(tessui::kText, false);
        EXPECT_EQ(tessui::TrackList::fitName(c.name, c.width, font), c.shown) << c.name << " in " << c.width;
        EXPECT_EQ(font.getHorizontalScale() < 1.0f, c.narrowed) << c.name << " in " << c.width;
        EXPECT_GE(font.getHorizontalScale(), tessui::TrackList::kNarrowest);
        // The 5-pixel case is left out: a single word is not cut, so "Cymbal" stays whole and is
        // wider than its space even when narrowed. The hundredth of a pixel allows for rounding in
        // the float widths.
        if (c.width > 50.0f)
        {
            EXPECT_LE(font.getStringWidthFloat(c.shown), c.width + 0.01f) << "fits";
        }
    }

    // Every row of the starter session shows its instrument: ink in its SOUND cell, and the hover help
    // names it in full.
    views::Fixture rig;
    const auto image = rig.snapshot();
    auto& list = rig.root().trackList;
    for (int row = 0; row < tess::kTracks; ++row)
    {
        const auto cell = tessui::TrackList::col(kSoundColumn, row) + tessui::layout::trackList.getPosition();
        int ink = 0;
        // The margins keep the cell's edges out of the count. A pixel counts as ink when it is
        // further than the tolerance of 40 from the cell's colour.
        for (int y = cell.getY() + 6; y < cell.getBottom() - 6; ++y)
            for (int x = cell.getX() + 3; x < cell.getRight() - 3; ++x)
                ink += editor_rig::near(image.getPixelAt(x, y), tessui::Col::cell, 40) ? 0 : 1;
        EXPECT_GT(ink, 40) << "row " << row + 1;
        list.mouseMove(mouse::event(list, soundCell(row)));
        const auto name = juce::String(dk::instrument(rig.pattern().tracks[row].sound).name);
        // The full stop is part of the match, so help that gave the cell's shortened name, or ran
        // on past the name, would fail.
        EXPECT_TRUE(list.getProperties()["help"].toString().startsWith("Track " + juce::String(row + 1) +
                                                                       ": " + name + "."))
            << list.getProperties()["help"].toString();
    }
}

TEST(SoundPanel, ARowsSoundCellChoosesByKindAndTheWheelTriesOneInstrumentAfterAnother)
{
    views::Fixture rig;
    auto& list = rig.root().trackList;
    rig.proc->setValue(ids::macro(4, 1), 0.0f);
    mouse::down(list, soundCell(4).x, soundCell(4).y);
    EXPECT_EQ(rig.proc->engine.selectedTrack.load(), 4);
    ASSERT_NE(editor_rig::openMenu(), nullptr);
    ASSERT_TRUE(editor_rig::answerMenu(2)); // "Kick Boom"
    EXPECT_EQ(rig.pattern().tracks[4].sound, 1);
    EXPECT_EQ(rig.proc->value(ids::macro(4, 1)), 50.0f);

    // Toward the user is down the menu: Kick Boom, Kick Punch, Kick FM; away, back up; the ends stop it.
    mouse::wheel(list, -1.0f, {}, soundCell(4));
    EXPECT_EQ(rig.pattern().tracks[4].sound, 2);
    // The wheel follows the menu, not the numbers: instrument 3 is a snare, so the next kick after
    // 2 is 12.
    mouse::wheel(list, -1.0f, {}, soundCell(4));
    EXPECT_EQ(rig.pattern().tracks[4].sound, 12);
    mouse::wheel(list, 1.0f, {}, soundCell(4));
    EXPECT_EQ(rig.pattern().tracks[4].sound, 2);
    rig.edit([](tess::Pattern& p) { p.tracks[4].sound = 0; });
    mouse::wheel(list, 1.0f, {}, soundCell(4));
    EXPECT_EQ(rig.pattern().tracks[4].sound, 0) << "the first stays the first";
}
