// The track list driven with synthesised mouse events: the live pattern's bytes, the host
// parameters, the solo mask and the audition bits afterwards.

#include "ViewsFixture.h"

#include "plugin/ParamIds.h"

namespace mouse = editor_rig::mouse;
using views::Fixture;
using views::same;

namespace
{
// Presses, drags and turns the wheel over the cells of the track list, then checks what was
// written and that nothing else was. The enumerators count up from 0 and are passed to
// TrackList::col as column numbers, so their order must match the list's columns. A typical test
// takes a copy of the pattern, aims at a cell through cellAt, changes the one expected field in
// the copy and compares the two, which exposes a write to a wrong track or field. Mute, solo and
// audition live outside the pattern and are checked on the processor, for mute also through a
// listener in the host's place.
enum Column
{
    trk,
    note,
    ch,
    len,
    speed,
    direction,
    key,
    mute,
    solo,
    sound
};

/** The centre of cell (column, row) in list pixels. */
juce::Point<float> cellAt(int column, int row)
{
    return tessui::TrackList::col(column, row).toFloat().getCentre();
}

/** Host gestures and value changes of one parameter, as a host sees them. */
struct Listener : juce::AudioProcessorListener
{
    explicit Listener(int parameterIndex) : index(parameterIndex) {}
    void audioProcessorParameterChanged(juce::AudioProcessor*, int i, float) override
    {
        // The comparison adds 1 for the watched parameter and 0 for the others, so changes
        // elsewhere do not disturb the counts.
        changes += i == index;
    }
    // Left empty, but needed: the base class declares it pure virtual.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int i) override
    {
        begins += i == index;
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int i) override
    {
        ends += i == index;
    }
    int index, changes = 0, begins = 0, ends = 0;
};

int parameterIndex(TessarineProcessor& proc, const juce::String& id)
{
    // Listener callbacks identify a parameter by its index while the tests know its string id. The
    // id must belong to a parameter the processor has.
    return proc.params.getParameter(id)->getParameterIndex();
}
} // namespace

TEST(TrackList, PressesInTheGapsAndRightOfTheColumnsSelectNothingAndChangeNothing)
{
    Fixture rig;
    // Row 4 is not among the rows near the pressed points, so a press that selected something
    // would change this value.
    rig.proc->engine.selectedTrack = 4;
    auto& list = rig.root().trackList;
    const auto before = rig.project();
    // y = 28 and 55 are the first and last pixel rows of row 1's band, y = 27 the last of row 0's;
    // x = 310 and 315 lie right of the SOLO column; y = 448 is below the rows.
    for (const auto at :
         {juce::Point<float>(250, 28), juce::Point<float>(250, 27), juce::Point<float>(20, 55),
          juce::Point<float>(315, 42), juce::Point<float>(310, 42), juce::Point<float>(20, 448),
          juce::Point<float>(20, -5)})
    {
        mouse::down(list, at.x, at.y);
        // A long drag follows each press, because a press that wrongly caught a NOTE cell might
        // change nothing until the mouse moves; 200 pixels would then move the note by 50. dragCol
        // stays at -1 while no cell is being dragged.
        mouse::dragThrough(list, at, {{at.x, at.y - 200}});
        EXPECT_EQ(list.dragCol, -1) << at.toString();
    }
    EXPECT_EQ(rig.proc->engine.selectedTrack.load(), 4);
    EXPECT_EQ(rig.proc->engine.auditionMask.load(), 0);
    EXPECT_EQ(rig.proc->solo.load(), 0);
    const auto after = rig.project();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
    // Mutes are host parameters and no part of the project's bytes, so the memcmp above cannot see
    // them.
    for (int t = 0; t < tess::kTracks; ++t)
        EXPECT_EQ(rig.proc->value(tess::ids::mute(t)), 0.0f);
}

TEST(TrackList, EveryCellSelectsItsRowAndTheNumberAuditionsTheTrack)
{
    Fixture rig;
    auto& list = rig.root().trackList;
    for (const int c : {note, ch, len, key, solo, trk})
    {
        // Each column gets its own row, from 3 for the number to 11 for SOLO, so each click has to
        // move the selection to pass.
        const int row = 3 + c;
        mouse::click(list, cellAt(c, row).x, cellAt(c, row).y);
        EXPECT_EQ(rig.proc->engine.selectedTrack.load(), row) << "column " << c;
    }
    // The mask equals bit 3 alone: the number was clicked on row 3, and the clicks on the other
    // columns auditioned nothing.
    EXPECT_EQ(rig.proc->engine.auditionMask.load(), 1 << 3);
    // The cells' edges: y = 31 and 58 are inside row 1, x = 309 is the SOLO cell's last column.
    mouse::click(list, 309, 31);
    // Bit 11 is left from the SOLO click in the loop, on row 3 + 8, and bit 1 comes from the click
    // at the edge.
    EXPECT_EQ(rig.proc->solo.load(), (1 << 11) | (1 << 1));
}

TEST(TrackList, NoteChannelAndLengthDragArithmeticAndClamps)
{
    // dy is in pixels, negative upward. For NOTE 36, a dy of 3.6 rounds to 4 and gives 35, while 3
    // divides to 0 and leaves 36. For CH 5, 8 pixels give 4 and 7 give 5. Far drags stop at the
    // limits: NOTE 120 by -400 would reach 220 and ends at 127, CH 1 by -200 would reach 26 and
    // ends at 16, LEN 60 by -100 would reach 85 and ends at 64.
    struct Case
    {
        int column, start;
        float dy;
        int expected;
    };
    // NOTE and LEN move 1 per 4 px, CH 1 per 8 px, dragging up raises; the distance is rounded to
    // whole pixels and then divided truncating toward zero.
    for (const auto c : {Case{note, 36, -40, 46}, Case{note, 36, 3, 36}, Case{note, 36, -3, 36},
                         Case{note, 36, 3.6f, 35}, Case{note, 120, -400, 127}, Case{note, 5, 400, 0},
                         Case{ch, 1, -200, 16}, Case{ch, 5, 8, 4}, Case{ch, 5, 7, 5}, Case{ch, 3, 300, 1},
                         Case{len, 16, 1000, 1}, Case{len, 16, -4, 17}, Case{len, 60, -100, 64}})
    {
        // A fresh rig per case keeps one case's edits and selection out of the next.
        Fixture rig;
        const int row = 7;
        rig.edit(
            [&](tess::Pattern& p)
            {
                // The conditional below yields the chosen field itself and not a copy, so the
                // assignment writes into the track. This needs the three fields to have the same
                // type.
                auto& t = p.tracks[row];
                (c.column == note ? t.note : c.column == ch ? t.chan : t.len) = (uint8_t)c.start;
            });
        auto expected = rig.pattern();
        auto& list = rig.root().trackList;
        const auto from = cellAt(c.column, row);
        // The drag stops halfway first, and the result must depend on the whole distance from the
        // press. For 3.6 the halfway 1.8 rounds to 2 and moves nothing, then 4 pixels move one.
        mouse::down(list, from.x, from.y);
        // Through other rows on the way: the drag keeps writing the row it started on.
        mouse::dragThrough(list, from, {{from.x, from.y + c.dy / 2}, {from.x, from.y + c.dy}});
        auto& t = expected.tracks[row];
        (c.column == note ? t.note : c.column == ch ? t.chan : t.len) = (uint8_t)c.expected;
        EXPECT_TRUE(same(rig.pattern(), expected))
            << "column " << c.column << " from " << c.start << " by " << c.dy;
        // The editor's own copy is held to the same expectation as the live pattern.
        EXPECT_TRUE(same(rig.ctx().pat, expected));
    }
}

TEST(TrackList, TheWheelMovesNoteChannelLengthAndSpeedByOneAndShiftByMore)
{
    // With shift a notch moves NOTE by 12, from 36 to 24, and CH and LEN by 4, from 3 to 7 and
    // from 16 to 12. Values stop at their limits: 127 for NOTE, 1 for CH at the bottom, 64 for
    // LEN, 0 and 5 for SPEED.
    struct Case
    {
        int column, start;
        float delta;
        bool shift;
        int expected;
    };
    for (const auto c :
         {Case{note, 36, 1, false, 37}, Case{note, 36, -1, true, 24}, Case{note, 127, 1, false, 127},
          Case{ch, 1, -1, false, 1}, Case{ch, 3, 1, true, 7}, Case{len, 16, 1, false, 17},
          Case{len, 16, -1, true, 12}, Case{len, 64, 1, true, 64}, Case{speed, 3, 1, false, 4},
          Case{speed, 5, 1, false, 5}, Case{speed, 0, -1, false, 0}})
    {
        Fixture rig;
        const int row = 4;
        // The explicit reference return type matters: without it the lambda would return a copy
        // and the assignments through it would not compile. SPEED is the last choice and maps to
        // rate.
        const auto field = [&](tess::Track& t) -> uint8_t& {
            return c.column == note ? t.note : c.column == ch ? t.chan : c.column == len ? t.len : t.rate;
        };
        rig.edit([&](tess::Pattern& p) { field(p.tracks[row]) = (uint8_t)c.start; });
        auto expected = rig.pattern();
        mouse::wheel(rig.root().trackList, c.delta,
                     c.shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys(),
                     cellAt(c.column, row));
        field(expected.tracks[row]) = (uint8_t)c.expected;
        EXPECT_TRUE(same(rig.pattern(), expected)) << "column " << c.column << " from " << c.start;
    }
}

TEST(TrackList, ADoubleClickOnNoteChannelOrLengthTypesTheValue)
{
    // Octaves start at -2, so a name is worth (octave + 2) * 12 plus its semitone: C3 is 60, f#-1
    // is 12 + 6 = 18, Db4 is 72 + 1 = 73. A bare number is taken as it is. H2 is no note here and
    // C9 would be 132, so both leave the 36 in place, whereas CH and LEN pull numbers into range:
    // 40 becomes 16 and 0 becomes 1.
    struct Case
    {
        int column;
        const char* typed;
        int expected;
    };
    for (const auto c :
         {Case{note, "C3", 60}, Case{note, "f#-1", 18}, Case{note, "Db4", 73}, Case{note, "100", 100},
          Case{note, "H2", 36}, Case{note, "C9", 36}, Case{ch, "12", 12}, Case{ch, "40", 16},
          Case{ch, "x", 1}, Case{len, "48", 48}, Case{len, "0", 1}})
    {
        Fixture rig;
        const int row = 2;
        rig.edit([](tess::Pattern& p) { p.tracks[row].note = 36, p.tracks[row].chan = 1; });
        auto& list = rig.root().trackList;
        const auto at = cellAt(c.column, row);
        list.mouseDoubleClick(mouse::event(list, at, {}, {}, 2));
        // The input field is expected as the list's first child. The cast gives null for no child
        // or another type, and the assertion then ends the test before the pointer is used.
        auto* typing = dynamic_cast<tessui::TypeIn*>(list.getChildComponent(0));
        ASSERT_NE(typing, nullptr);
        typing->setText(c.typed);
        typing->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        editor_rig::pump(20); // the field answers Return through the message loop
        const auto& t = rig.pattern().tracks[row];
        EXPECT_EQ((int)(c.column == note ? t.note : c.column == ch ? t.chan : t.len), c.expected) << c.typed;
    }
    EXPECT_EQ(tessui::TrackList::noteFromText("C-2"), 0);
    // G8 is 10 * 12 + 7 = 127, the highest note; one semitone more is 128 and is answered with -1.
    EXPECT_EQ(tessui::TrackList::noteFromText("G8"), 127);
    EXPECT_EQ(tessui::TrackList::noteFromText("G#8"), -1);
}

TEST(TrackList, DirectionCyclesThroughAllFourWithAStatusMessageEach)
{
    Fixture rig;
    auto& list = rig.root().trackList;
    const auto at = cellAt(direction, 2);
    for (const auto* text : {"Track 3: Reverse", "Track 3: Ping-pong", "Track 3: Random", "Track 3: Forward"})
    {
        // Cleared before each click, so that every message has to be posted anew.
        rig.ctx().status.clear();
        mouse::click(list, at.x, at.y);
        EXPECT_EQ(rig.ctx().status, juce::String(text));
        EXPECT_EQ(rig.root().currentHelp(), juce::String(text));
    }
    EXPECT_EQ(rig.pattern().tracks[2].dir, 0);

    rig.edit([](tess::Pattern& p) { p.tracks[2].dir = 6; }); // a stored value out of range wraps
    mouse::click(list, at.x, at.y);
    // (6 + 1) mod 4 is 3, so one click also brings the stored value back into 0 to 3.
    EXPECT_EQ(rig.pattern().tracks[2].dir, 3);
}

TEST(TrackList, KeyFlipsTheTracksFlag)
{
    Fixture rig;
    auto expected = rig.pattern();
    // The flag is read and not assumed, so the test holds whichever way the pattern starts.
    const auto was = expected.tracks[9].key;
    auto& list = rig.root().trackList;
    mouse::click(list, cellAt(key, 9).x, cellAt(key, 9).y);
    expected.tracks[9].key = was ? 0 : 1;
    EXPECT_TRUE(same(rig.pattern(), expected));
    mouse::click(list, cellAt(key, 9).x, cellAt(key, 9).y);
    expected.tracks[9].key = was;
    EXPECT_TRUE(same(rig.pattern(), expected));
}

TEST(TrackList, MuteIsTheHostParameterInOneGesturePerClick)
{
    Fixture rig;
    const auto id = tess::ids::mute(5);
    Listener host(parameterIndex(*rig.proc, id));
    rig.proc->addListener(&host);
    auto& list = rig.root().trackList;
    const auto before = rig.project();

    mouse::click(list, cellAt(mute, 5).x, cellAt(mute, 5).y);
    EXPECT_EQ(rig.proc->value(id), 1.0f);
    // A host needs each begin matched by an end, so both are counted exactly. The number of value
    // changes inside the gesture is left open.
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_GE(host.changes, 1);
    for (int t = 0; t < tess::kTracks; ++t)
    {
        if (t != 5)
        {
            EXPECT_EQ(rig.proc->value(tess::ids::mute(t)), 0.0f) << t;
        }
    }

    mouse::click(list, cellAt(mute, 5).x, cellAt(mute, 5).y);
    EXPECT_EQ(rig.proc->value(id), 0.0f);
    EXPECT_EQ(host.begins, 2);
    EXPECT_EQ(host.ends, 2);
    // host is a local declared after rig and is destroyed before it, so it has to be removed or
    // the processor would keep a dangling pointer.
    rig.proc->removeListener(&host);

    const auto after = rig.project();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0) << "mute is no part of the pattern";
}

TEST(TrackList, SoloFlipsOneBitOfTheMask)
{
    Fixture rig;
    // Another track's bit is set beforehand, so a click that replaced the mask instead of flipping
    // one bit would fail.
    rig.proc->solo = 1 << 15;
    auto& list = rig.root().trackList;
    mouse::click(list, cellAt(solo, 4).x, cellAt(solo, 4).y);
    EXPECT_EQ(rig.proc->solo.load(), (1 << 15) | (1 << 4));
    mouse::click(list, cellAt(solo, 4).x, cellAt(solo, 4).y);
    EXPECT_EQ(rig.proc->solo.load(), 1 << 15);
}

TEST(TrackList, TheSpeedMenuWritesTheRowThatWasPressed)
{
    // The dismissed case expects 3 because that is the speed the row starts with.
    struct Case
    {
        int answer, expectedRate;
        bool selectAnotherMeanwhile;
    };
    // Items 1 to 6 are the six speeds; 0 dismisses the menu and changes nothing.
    for (const auto c : {Case{1, 0, false}, Case{6, 5, false}, Case{2, 1, true}, Case{0, 3, false}})
    {
        Fixture rig;
        auto& list = rig.root().trackList;
        auto expected = rig.pattern();
        mouse::down(list, cellAt(speed, 2).x, cellAt(speed, 2).y);
        // The menu opens and the row is selected on the press itself; no release has been sent
        // yet.
        ASSERT_NE(editor_rig::openMenu(), nullptr);
        EXPECT_EQ(rig.proc->engine.selectedTrack.load(), 2);
        // Moves the selection to row 11 while the menu for row 2 is open. The answer must still
        // land on row 2, so the row has to be remembered from the press and not read from the
        // selection.
        if (c.selectAnotherMeanwhile)
        {
            mouse::click(list, cellAt(note, 11).x, cellAt(note, 11).y);
            ASSERT_EQ(rig.proc->engine.selectedTrack.load(), 11);
        }
        ASSERT_TRUE(editor_rig::answerMenu(c.answer));
        expected.tracks[2].rate = (uint8_t)c.expectedRate;
        EXPECT_TRUE(same(rig.pattern(), expected)) << "answer " << c.answer;
        EXPECT_EQ(editor_rig::openMenu(), nullptr);
    }
}

TEST(TrackList, ClosingTheEditorWhileTheSpeedMenuIsOpenLeavesThePatternAlone)
{
    Fixture rig;
    const auto before = rig.project();
    auto& list = rig.root().trackList;
    mouse::down(list, cellAt(speed, 6).x, cellAt(speed, 6).y);
    ASSERT_NE(editor_rig::openMenu(), nullptr);

    // The menu outlives its list for a moment: the answer it still gives must do nothing.
    rig.editor.reset();
    EXPECT_TRUE(editor_rig::answerMenu(1));
    // Runs the message loop, so that a callback still queued gets its chance to do harm before the
    // project is compared.
    editor_rig::pump(50);
    const auto after = rig.project();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
    rig.open();
}

TEST(TrackList, TheNumberFlashesOnATriggerAndFadesToZeroOnTheFourteenthTick)
{
    Fixture rig;
    auto& list = rig.root().trackList;
    // The list flashes when it finds a track's trigger count changed at a tick, so raising the
    // count stands in for a played step.
    rig.proc->engine.triggerCount[4] += 1;
    rig.tick();
    EXPECT_EQ(list.flash[4], 1.0f);
    EXPECT_EQ(list.flash[3], 0.0f);
    for (int tick = 1; tick <= 13; ++tick)
    {
        rig.tick();
        EXPECT_GT(list.flash[4], 0.0f) << "tick " << tick;
        // Each tick keeps three quarters of the brightness. After 13 ticks 0.0238 is left; the
        // next would be 0.0178, and there the value drops to exactly 0 instead of fading on.
        EXPECT_NEAR(list.flash[4], std::pow(0.75f, (float)tick), 1e-5f);
    }
    rig.tick();
    EXPECT_EQ(list.flash[4], 0.0f);
}

TEST(TrackList, HoveringACellShowsItsColumnsHelpAndAGapKeepsTheLastOne)
{
    Fixture rig;
    auto& list = rig.root().trackList;
    EXPECT_FALSE(list.getProperties().contains("help")) << "no help until the mouse first passes a cell";
    struct Case
    {
        juce::Point<float> at;
        const char* help;
    };
    // The order of the cases matters: each gap comes right after the cell whose help text it has
    // to keep.
    for (const auto c :
         {Case{cellAt(speed, 3), "SPEED: how long one step is. Click to choose, or turn the wheel."},
          Case{{250, 56}, "SPEED: how long one step is. Click to choose, or turn the wheel."}, // a gap
          Case{cellAt(ch, 0), "CH: MIDI channel (1-16). Drag or turn the wheel; double-click to type it."},
          Case{{315, 42}, "CH: MIDI channel (1-16). Drag or turn the wheel; double-click to type it."},
          Case{cellAt(mute, 15), "MUTE"}, Case{cellAt(trk, 7), "Click to select the track and hear it."}})
    {
        list.mouseMove(mouse::event(list, c.at));
        EXPECT_EQ(list.getProperties()["help"].toString(), juce::String(c.help)) << c.at.toString();
    }
}
