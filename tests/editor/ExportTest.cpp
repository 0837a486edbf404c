// EXPORT MIDI through its real save dialog: the file it writes, the messages, cancelling and closing.

#include "EditorRig.h"
#include "plugin/MidiExport.h"
#include "plugin/ParamIds.h"
#include "support/Mido.h"

using editor_rig::answerDialog;
using editor_rig::EditorRig;
using editor_rig::openDialog;
namespace mouse = editor_rig::mouse;

namespace
{
/** Presses EXPORT MIDI and waits for the dialog. */
juce::FileChooserDialogBox* pressExport(EditorRig& rig)
{
    mouse::click(rig.widget<tessui::Tog>("EXPORT MIDI"), 5, 5);
    return editor_rig::openDialog(1000);
}

juce::File exportFolder()
{
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory).getChildFile("Orlune Sequencer");
}
} // namespace

TEST(Export, TheDialogSavesEightBarsAtTheTempoInUseWithTheLiveTranspose)
{
    EditorRig rig;
    rig.proc->setValue(tess::ids::sync, 0.0f);
    rig.proc->setValue(tess::ids::tempo, 90.0f);
    rig.run(1); // the tempo in use is the one the audio thread last ran at
    rig.proc->engine.liveTranspose = 5;

    auto* box = pressExport(rig);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(exportFolder().isDirectory()) << "the default folder is made";
    answerDialog(*box, "Save", "my beat");
    EXPECT_EQ(openDialog(), nullptr);

    const auto file = exportFolder().getChildFile("my beat.mid");
    ASSERT_TRUE(file.existsAsFile()) << "the extension is added";
    EXPECT_EQ(rig.ctx().status,
              "Exported my beat to ~/" + exportFolder().getRelativePathFrom(
                                             juce::File::getSpecialLocation(juce::File::userHomeDirectory)))
        << "the name as typed, and the folder";

    juce::MemoryBlock written;
    file.loadFileAsData(written);
    EXPECT_EQ(written, tess::exportSession(*rig.proc, 90.0)) << "the session with its live transpose";
    rig.proc->engine.liveTranspose = 0;
    EXPECT_NE(written, tess::exportSession(*rig.proc, 90.0)) << "the live transpose shows in the file";

    const auto f = testing_support::readWithMido(file);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.type, 1);
    EXPECT_EQ(f.division, 960);
    ASSERT_GE(f.tracks.size(), 2u);
    ASSERT_FALSE(f.tracks[0].events.empty());
    EXPECT_EQ(f.tracks[0].events[0].kind, "tempo");
    EXPECT_EQ(f.tracks[0].events[0].values, std::vector<int>{666667}); // 60000000 / 90
    EXPECT_EQ(f.tracks[1].name, "Kick Analog") << "named after the instrument";
    for (const auto& t : f.tracks)
        for (const auto& e : t.events)
            EXPECT_LE(e.tick, 30720);

    // Typed with the extension, the message shows it; a second export replaces the file byte for byte.
    rig.proc->engine.liveTranspose = 5;
    box = pressExport(rig);
    ASSERT_NE(box, nullptr);
    answerDialog(*box, "Save", "my beat.mid");
    editor_rig::confirmOverwrite(); // the dialog asks before replacing; the test goes ahead
    EXPECT_TRUE(rig.ctx().status.startsWith("Exported my beat.mid to ~/"));
    juce::MemoryBlock again;
    file.loadFileAsData(again);
    EXPECT_EQ(again, written);
}

TEST(Export, ACancelledDialogWritesAndPostsNothing)
{
    EditorRig rig;
    auto* box = pressExport(rig);
    ASSERT_NE(box, nullptr);
    rig.ctx().status = {};
    answerDialog(*box, "Cancel", "never");
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(exportFolder().getNumberOfChildFiles(juce::File::findFiles), 0);
    EXPECT_EQ(rig.ctx().status, "");
}

TEST(Export, AFailedWriteIsReported)
{
    EditorRig rig;
    // A folder that cannot exist: its parent is a file (refused even to root).
    const auto blocker = rig.home.dir.getChildFile("not-a-folder");
    blocker.replaceWithText("x");
    rig.root().saveExport(blocker.getChildFile("beat.mid"));
    EXPECT_EQ(rig.ctx().status, "Couldn't write that file");
    EXPECT_FALSE(blocker.getChildFile("beat.mid").exists());
}

TEST(Export, ClosingTheEditorWithTheDialogOpenIsSafe)
{
    EditorRig rig;
    ASSERT_NE(pressExport(rig), nullptr);
    rig.editor.reset();
    editor_rig::pump(150);
    EXPECT_EQ(openDialog(), nullptr) << "the dialog goes with the editor";
    EXPECT_EQ(exportFolder().getNumberOfChildFiles(juce::File::findFiles), 0);

    rig.open(); // and the next editor exports as usual
    auto* box = pressExport(rig);
    ASSERT_NE(box, nullptr);
    answerDialog(*box, "Save", "after");
    EXPECT_TRUE(exportFolder().getChildFile("after.mid").existsAsFile());
}
