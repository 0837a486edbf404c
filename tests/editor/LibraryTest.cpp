// The session library in the editor, through its real menus and dialogs: LIBRARY's factory and user
// sessions, SAVE and SAVE AS into the library folder, IMPORT MIDI, files dropped onto the editor, and
// the failures that name the file and change nothing.

#include "EditorRig.h"
#include "plugin/FactorySessions.h"
#include "plugin/ParamIds.h"
#include "plugin/SessionLibrary.h"
#include "support/SmfBytes.h"

using editor_rig::EditorRig;
namespace mouse = editor_rig::mouse;

namespace
{
juce::File libraryFile(const juce::String& name)
{
    return tess::userLibraryFolder().getChildFile(name + tess::kSessionExtension);
}

/** Presses a button of the header and waits for the file dialog it opens. */
juce::FileChooserDialogBox* press(EditorRig& rig, const juce::String& button)
{
    mouse::click(rig.widget<tessui::Tog>(button), 5, 5);
    return editor_rig::openDialog(1000);
}

tess::Pattern factoryPattern(int index)
{
    tess::SessionSpec spec;
    juce::String why;
    EXPECT_TRUE(tess::readSessionText(tess::factoryText(index), spec, why)) << why;
    return spec.project->current;
}

bool samePattern(const tess::Pattern& a, const tess::Pattern& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameProject(const tess::Project& a, const tess::Project& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

// LIBRARY's menu by the keys: the first factory session. It loads as one undo step, its name shows, and
// the instance's own setup stays.
TEST(Library, AFactorySessionLoadsFromTheMenuAsOneUndoStep)
{
    EditorRig rig;
    rig.proc->setValue(tess::ids::sounds, 0.0f);
    rig.proc->solo = 0x0004;
    rig.proc->ownOutputs = 0x0020;
    const auto before = rig.project();
    auto& picker = rig.widget<tessui::Pick>("LIBRARY");
    EXPECT_EQ(picker.shown, "New session");

    editor_rig::parkPointer();
    mouse::click(picker, 10, 10);
    ASSERT_TRUE(editor_rig::answerMenu(1));
    const auto& first = tess::factorySessions().front();
    EXPECT_EQ(rig.ctx().status, "Loaded " + first.name);
    EXPECT_TRUE(samePattern(rig.project().current, factoryPattern(0)));
    EXPECT_EQ(rig.proc->solo.load(), 0);
    EXPECT_EQ(rig.proc->ownOutputs.load(), 0) << "every track on Main";
    EXPECT_EQ(rig.proc->value(tess::ids::sounds), 0.0f) << "the instance's setup stays";
    rig.tick();
    EXPECT_EQ(picker.shown, first.name);

    rig.root().undo();
    EXPECT_TRUE(samePattern(rig.project().current, before.current));
    EXPECT_EQ(rig.proc->solo.load(), 0x0004) << "the project and the solo mask, in one step";
    EXPECT_EQ(rig.proc->ownOutputs.load(), 0x0020) << "and the outputs";
    EXPECT_FALSE(rig.proc->edits().canUndo());
}

// SAVE AS names the file in the library folder; SAVE then overwrites it without asking; LIBRARY lists it
// and loads it back.
TEST(Library, SaveAsThenSaveKeepTheSessionInTheLibrary)
{
    EditorRig rig;
    auto* box = press(rig, "SAVE AS");
    ASSERT_NE(box, nullptr);
    editor_rig::answerDialog(*box, "Save", "Night Drive");
    const auto file = libraryFile("Night Drive");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(rig.ctx().status, "Saved Night Drive to ~/Music/Orlune Sequencer/Sessions");
    rig.tick();
    EXPECT_EQ(rig.widget<tessui::Pick>("LIBRARY").shown, "Night Drive");

    rig.ctx().write([](tess::Pattern& p) { p.tracks[3].steps[5].on = 1; });
    mouse::click(rig.widget<tessui::Tog>("SAVE"), 5, 5);
    EXPECT_EQ(editor_rig::openDialog(), nullptr) << "SAVE asks nothing once the session has its file";
    const auto saved = rig.project();
    mouse::click(rig.widget<tessui::Tog>("NEW SESSION"), 5, 5);
    ASSERT_FALSE(samePattern(rig.project().current, saved.current));

    // Listed under MY SESSIONS, the last session before "Open a session file...", and loaded from there.
    editor_rig::parkPointer();
    mouse::click(rig.widget<tessui::Pick>("LIBRARY"), 10, 10);
    ASSERT_TRUE(editor_rig::answerMenuFromEnd(2));
    EXPECT_EQ(rig.ctx().status, "Loaded Night Drive");
    EXPECT_TRUE(sameProject(rig.project(), saved)) << "the session as SAVE wrote it";
    EXPECT_EQ(rig.proc->sessionLabel().file, file);
}

// What cannot be read or written is named in the help line, and the session stays as it was: a file that
// is not a session, a library folder that cannot be made. A session file from before the library (no
// name inside) loads under its file's name.
TEST(Library, FailuresNameTheFileAndChangeNothing)
{
    EditorRig rig;
    const auto before = rig.project();
    const auto notes = rig.home.dir.getChildFile("notes.txt");
    notes.replaceWithText("a shopping list, not a session");
    rig.root().filesDropped({notes.getFullPathName()}, 100, 100);
    EXPECT_EQ(rig.ctx().status, "Couldn't load notes.txt: it is not an Orlune Sequencer session");
    EXPECT_TRUE(sameProject(rig.project(), before));

    // The library's folder cannot be made where a file has its name (refused even to root).
    tess::userLibraryFolder().getParentDirectory().createDirectory();
    tess::userLibraryFolder().replaceWithText("in the way");
    EXPECT_FALSE(rig.root().saveSessionTo(libraryFile("Lost")));
    EXPECT_TRUE(rig.ctx().status.startsWith("Couldn't save Lost.orlune: its folder ")) << rig.ctx().status;
    EXPECT_EQ(rig.proc->sessionLabel().name, "") << "the session keeps its name";
    tess::userLibraryFolder().deleteFile();

    // A state saved before sessions had names, renamed to a session file.
    TessarineProcessor older;
    older.project->current.tracks[2].steps[7].on = 1;
    juce::MemoryBlock state;
    older.getStateInformation(state);
    tess::userLibraryFolder().createDirectory();
    libraryFile("Old Groove").replaceWithData(state.getData(), state.getSize());
    rig.root().openSessionFile(libraryFile("Old Groove"));
    EXPECT_EQ(rig.ctx().status, "Loaded Old Groove");
    EXPECT_TRUE(samePattern(rig.project().current, older.project->current));
}

// IMPORT MIDI through its menu and dialog, and a MIDI file dropped onto the editor: the file's bars
// become the pattern as one undo step.
TEST(Library, ImportMidiAndDroppedFiles)
{
    EditorRig rig;
    testing_support::SmfBytes f(96);
    f.track().tempo(0, 100.0);
    for (int b = 0; b < 4; ++b)
        f.track().note(b * 96, 24, 10, 36, 100 + b).note(b * 96 + 48, 12, 10, 42, 70);
    const auto groove = rig.home.dir.getChildFile("groove.mid");
    const auto bytes = f.bytes();
    groove.replaceWithData(bytes.getData(), bytes.getSize());
    const auto before = rig.project();

    mouse::click(rig.widget<tessui::Tog>("IMPORT MIDI"), 5, 5);
    ASSERT_TRUE(editor_rig::answerMenu(1));
    auto* box = editor_rig::openDialog(1000);
    ASSERT_NE(box, nullptr);
    editor_rig::answerDialog(*box, "Open", groove.getFullPathName());
    EXPECT_EQ(rig.ctx().status, "Imported groove.mid: 1 bar, 2 tracks at 100 bpm");
    const auto& kick = rig.project().current.tracks[0];
    EXPECT_EQ(kick.note, 36);
    EXPECT_EQ(kick.steps[4].on, 1);
    EXPECT_EQ(kick.steps[4].vel, 101);
    EXPECT_EQ(rig.proc->value(tess::ids::tempo), 100.0f);
    rig.tick();
    EXPECT_EQ(rig.widget<tessui::Pick>("LIBRARY").shown, "groove");
    rig.root().undo();
    EXPECT_TRUE(samePattern(rig.project().current, before.current));

    rig.root().fileDragEnter({groove.getFullPathName()}, 10, 10);
    EXPECT_TRUE(rig.root().dropping);
    rig.root().filesDropped({groove.getFullPathName()}, 10, 10);
    EXPECT_FALSE(rig.root().dropping);
    EXPECT_EQ(rig.project().current.tracks[1].note, 42);
    EXPECT_EQ(rig.ctx().status, "Imported groove.mid: 1 bar, 2 tracks at 100 bpm");
}
