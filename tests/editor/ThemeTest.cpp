// The colour sets and the remembered look.

#include "EditorRig.h"

using editor_rig::EditorRig;
using editor_rig::TempHome;
using tessui::Col;
namespace mouse = editor_rig::mouse;

namespace
{
// The 19 colours of one look as plain ARGB numbers. The order of the fields is a contract: kLight
// and kDark are filled by position and current() returns its list in the same order, so a field
// added or moved here must be added or moved in all three.
struct Look
{
    juce::uint32 bg, panel, panelHi, cell, cellBeat, off, text, dim, orange, orangeHi, amber, red;
    juce::uint32 lit, litSoft, key, keySoft, playhead, flash, barOff;
};
constexpr Look kLight{0xFFE6E8EC, 0xFFF6F7F8, 0xFFFFFFFF, 0xFFFAFBFC, 0xFFEDEFF2, 0xFFD5D9DE, 0xFF17191C,
                      0xFF555B66, 0xFFFF6A1A, 0xFFB23D02, 0xFFFFB020, 0xFFC62E34, 0xFFA83A00, 0xFFD85510,
                      0xFF7A5200, 0xFFA87000, 0xFF707782, 0xFFFF8A3D, 0xFF858C96};
constexpr Look kDark{0xFF15171A, 0xFF1E2125, 0xFF2C3037, 0xFF2A2E35, 0xFF353A42, 0xFF1B1D21, 0xFFEEF0F3,
                     0xFFA3A9B3, 0xFFFF6A1A, 0xFFFF8F4D, 0xFFFFB020, 0xFFC62E34, 0xFFFF9A50, 0xFFD4692C,
                     0xFFFFC55A, 0xFFC4922E, 0xFF858C97, 0xFFFFD9BF, 0xFF8A919C};

Look current()
{
    return {Col::bg.getARGB(),       Col::panel.getARGB(),    Col::panelHi.getARGB(), Col::cell.getARGB(),
            Col::cellBeat.getARGB(), Col::off.getARGB(),      Col::text.getARGB(),    Col::dim.getARGB(),
            Col::orange.getARGB(),   Col::orangeHi.getARGB(), Col::amber.getARGB(),   Col::red.getARGB(),
            Col::lit.getARGB(),      Col::litSoft.getARGB(),  Col::key.getARGB(),     Col::keySoft.getARGB(),
            Col::playhead.getARGB(), Col::flash.getARGB(),    Col::barOff.getARGB()};
}

bool same(const Look& a, const Look& b)
{
    // Comparing bytes works because the struct is nothing but 32-bit numbers, 19 x 4 = 76 bytes
    // with no padding between them.
    return std::memcmp(&a, &b, sizeof(Look)) == 0;
}

tessui::Tog& lookSwitch(EditorRig& rig)
{
    return rig.widget<tessui::Tog>("LOOK");
}
} // namespace

TEST(Theme, EachLookHoldsItsColoursAndSwitchingBackRestoresTheLightOnesExactly)
{
    // The colours are shared by the whole process, so the test sets its starting look itself, and
    // puts the light one back at the end for the tests that follow.
    Col::set(false);
    EXPECT_TRUE(same(current(), kLight));
    Col::set(true);
    EXPECT_TRUE(same(current(), kDark));
    EXPECT_TRUE(Col::dark);
    Col::set(false);
    EXPECT_TRUE(same(current(), kLight));
    EXPECT_FALSE(Col::dark);
}

TEST(Theme, TheLookFileIsTheTrimmedWordDarkExactlyAndTheLegacyFolderServesOnlyWhenAlone)
{
    // nullptr means that there is no such file, while "" is a file that exists and is empty. The
    // difference counts: {"light", "dark"} is false because the current file is there, and the
    // legacy one then has no say.
    struct Case
    {
        const char* current;
        const char* legacy;
        bool dark;
    };
    for (const auto c :
         {Case{nullptr, nullptr, false}, Case{"dark\n", nullptr, true}, Case{" dark ", nullptr, true},
          Case{"Dark", nullptr, false}, Case{"darker", nullptr, false}, Case{"", nullptr, false},
          Case{nullptr, "dark", true}, Case{"light", "dark", false}, Case{"dark", "light", true}})
    {
        // A new home for each case, so that no file from the case before can decide this one.
        TempHome home;
        if (c.current != nullptr)
        {
            ASSERT_TRUE(home.lookFile().create().wasOk() && home.lookFile().replaceWithText(c.current));
        }
        if (c.legacy != nullptr)
        {
            ASSERT_TRUE(home.legacyLookFile().create().wasOk() &&
                        home.legacyLookFile().replaceWithText(c.legacy));
        }
        EXPECT_EQ(tessui::readLook(), c.dark)
            << (c.current ? c.current : "-") << " / " << (c.legacy ? c.legacy : "-");
    }
}

TEST(Theme, TheLookSwitchChangesEveryOpenEditorAndRemembersTheLookWhereItWasRead)
{
    EditorRig a;
    EditorRig b; // a second instance's editor in the same process
    ASSERT_FALSE(Col::dark);
    // The switch names the look it would change to, not the one in force.
    EXPECT_EQ(lookSwitch(a).text, "DARK");

    mouse::click(lookSwitch(a), 10, 10);
    EXPECT_TRUE(Col::dark);
    a.tick();
    b.tick();
    EXPECT_EQ(lookSwitch(a).text, "LIGHT");
    EXPECT_EQ(lookSwitch(b).text, "LIGHT");
    EXPECT_COLOUR(b.snapshot(), 1275, 300, juce::Colour(kDark.bg));
    // The click was on a, but the file is looked for in b's home, the one set up last.
    EXPECT_EQ(b.home.lookFile().loadFileAsString(), "dark");
    EXPECT_EQ(a.ctx().status, "Dark look: remembered for next time");

    // Closing one editor leaves the other working, and its switch still acts on the look.
    a.editor.reset();
    EXPECT_EQ(tessui::Root::all().size(), 1);
    mouse::click(lookSwitch(b), 10, 10);
    EXPECT_FALSE(Col::dark);
    EXPECT_COLOUR(b.snapshot(), 1275, 300, juce::Colour(kLight.bg));
    EXPECT_EQ(b.home.lookFile().loadFileAsString(), "light");

    // With the file only in the legacy folder, that is the one rewritten.
    b.home.lookFile().deleteFile();
    // The legacy file says "light", as the look now is, so the click must turn it to "dark" in
    // place and not start a file in the current folder.
    ASSERT_TRUE(b.home.legacyLookFile().create().wasOk() && b.home.legacyLookFile().replaceWithText("light"));
    mouse::click(lookSwitch(b), 10, 10);
    EXPECT_EQ(b.home.legacyLookFile().loadFileAsString(), "dark");
    EXPECT_FALSE(b.home.lookFile().exists());
    Col::set(false);
}

TEST(Theme, ALookThatCannotBeWrittenStillSwitchesButSaysItWasNotRemembered)
{
    EditorRig rig;
    // A plain file where the maker's folder should be: no folder can be made there, even as root.
    const auto maker = rig.home.lookFile().getParentDirectory();
    ASSERT_TRUE(maker.getParentDirectory().createDirectory().wasOk() && maker.replaceWithText("in the way"));

    mouse::click(lookSwitch(rig), 10, 10);
    // The colours change even though the write fails; the failure shows in the status text.
    EXPECT_TRUE(Col::dark);
    EXPECT_EQ(rig.ctx().status, "Dark look: couldn't be saved for next time");
    Col::set(false);
}

TEST(Theme, OpeningAnEditorReadsTheLook)
{
    TempHome home;
    ASSERT_TRUE(home.lookFile().create().wasOk() && home.lookFile().replaceWithText("dark\n"));
    // Declared before the editor so that it is destroyed after it: a JUCE editor refers to its
    // processor and must go first.
    TessarineProcessor proc;
    std::unique_ptr<juce::AudioProcessorEditor> editor(proc.createEditor());
    EXPECT_TRUE(Col::dark);
    const auto shot = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    EXPECT_COLOUR(shot, 1275, 300, juce::Colour(kDark.bg));
    EXPECT_COLOUR(shot, 14, 30, juce::Colour(kDark.orange)); // the logo bar
    Col::set(false);
}
