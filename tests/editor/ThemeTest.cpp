// The colour sets and the remembered look.

#include "EditorRig.h"

using editor_rig::EditorRig;
using editor_rig::TempHome;
using tessui::Col;
namespace mouse = editor_rig::mouse;

namespace
{
// The fields are filled by position in kLight, kDark and current() alike, so their order must stay
// the same there; a swap of two would still compile, since they share one type.
struct Look
{
    juce::uint32 bg, panel, panelHi, cell, cellBeat, off, text, dim, orange, orangeHi, amber, red;
};
constexpr Look kLight{0xFFE6E8EC, 0xFFF6F7F8, 0xFFFFFFFF, 0xFFF7F8F9, 0xFFD3D7DD, 0xFFDEE1E5,
                      0xFF17191C, 0xFF555B66, 0xFFFF6A1A, 0xFFC24508, 0xFFFFB020, 0xFFD93A40};
constexpr Look kDark{0xFF15171A, 0xFF1E2125, 0xFF2C3037, 0xFF2A2E35, 0xFF383D46, 0xFF1B1D21,
                     0xFFEEF0F3, 0xFF8B919C, 0xFFFF6A1A, 0xFFFF8F4D, 0xFFFFB020, 0xFFE5484D};

Look current()
{
    return {Col::bg.getARGB(),       Col::panel.getARGB(),    Col::panelHi.getARGB(), Col::cell.getARGB(),
            Col::cellBeat.getARGB(), Col::off.getARGB(),      Col::text.getARGB(),    Col::dim.getARGB(),
            Col::orange.getARGB(),   Col::orangeHi.getARGB(), Col::amber.getARGB(),   Col::red.getARGB()};
}

bool same(const Look& a, const Look& b)
{
    // Twelve 32-bit words leave no padding, so equal bytes mean equal colours. A field of another
    // size added to Look could bring padding and break that.
    return std::memcmp(&a, &b, sizeof(Look)) == 0;
}

tessui::Tog& lookSwitch(EditorRig& rig)
{
    return rig.widgetAt<tessui::Tog>(908 + 31, 54 + 11);
}
} // namespace

TEST(Theme, EachLookHoldsItsTwelveColoursAndSwitchingBackRestoresTheLightOnesExactly)
{
    // The colours are shared by the whole process, so the test first sets the light look itself.
    // The return to light at the end catches a colour that the dark look changes and the light one
    // does not put back.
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
    // A null pointer means that the file is not created at all.
    struct Case
    {
        const char* current;
        const char* legacy;
        bool dark;
    };
    // {"light", "dark"} must give false: a current file that exists decides even when it does not
    // say dark. "Dark" and "darker" show that case counts and a prefix is not enough.
    for (const auto c :
         {Case{nullptr, nullptr, false}, Case{"dark\n", nullptr, true}, Case{" dark ", nullptr, true},
          Case{"Dark", nullptr, false}, Case{"darker", nullptr, false}, Case{"", nullptr, false},
          Case{nullptr, "dark", true}, Case{"light", "dark", false}, Case{"dark", "light", true}})
    {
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
    EXPECT_EQ(lookSwitch(a).text, "DARK");

    mouse::click(lookSwitch(a), 10, 10);
    EXPECT_TRUE(Col::dark);
    a.tick();
    b.tick();
    // The label names the look that a click would bring, so it reads LIGHT while dark is on.
    // Editor b was not clicked, yet shows the change after its own tick.
    EXPECT_EQ(lookSwitch(a).text, "LIGHT");
    EXPECT_EQ(lookSwitch(b).text, "LIGHT");
    EXPECT_COLOUR(b.snapshot(), 600, 720, juce::Colour(kDark.bg));
    // The click went to a, but the file is looked for in the home of b, the rig built last.
    EXPECT_EQ(b.home.lookFile().loadFileAsString(), "dark");
    EXPECT_EQ(a.ctx().status, "Dark look: remembered for next time");

    // Closing one editor leaves the other working, and its switch still acts on the look.
    a.editor.reset();
    EXPECT_EQ(tessui::Root::all().size(), 1);
    mouse::click(lookSwitch(b), 10, 10);
    EXPECT_FALSE(Col::dark);
    EXPECT_COLOUR(b.snapshot(), 600, 720, juce::Colour(kLight.bg));
    EXPECT_EQ(b.home.lookFile().loadFileAsString(), "light");

    // With the file only in the legacy folder, that is the one rewritten.
    b.home.lookFile().deleteFile();
    ASSERT_TRUE(b.home.legacyLookFile().create().wasOk() && b.home.legacyLookFile().replaceWithText("light"));
    mouse::click(lookSwitch(b), 10, 10);
    EXPECT_EQ(b.home.legacyLookFile().loadFileAsString(), "dark");
    // A new current file would win over the legacy one at the next read.
    EXPECT_FALSE(b.home.lookFile().exists());
    // The last click left dark on. The colours outlive the rigs, and the switch test begins by
    // expecting light.
    Col::set(false);
}

TEST(Theme, ALookThatCannotBeWrittenStillSwitchesButSaysItWasNotRemembered)
{
    EditorRig rig;
    // A plain file where the maker's folder should be: no folder can be made there, even as root.
    const auto maker = rig.home.lookFile().getParentDirectory();
    ASSERT_TRUE(maker.getParentDirectory().createDirectory().wasOk() && maker.replaceWithText("in the way"));

    mouse::click(lookSwitch(rig), 10, 10);
    EXPECT_TRUE(Col::dark);
    EXPECT_EQ(rig.ctx().status, "Dark look: couldn't be saved for next time");
    Col::set(false);
}

TEST(Theme, OpeningAnEditorReadsTheLook)
{
    TempHome home;
    ASSERT_TRUE(home.lookFile().create().wasOk() && home.lookFile().replaceWithText("dark\n"));
    TessarineProcessor proc;
    // The look file has to be in place before this call. The editor is owned here and declared
    // after the processor, so it is destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> editor(proc.createEditor());
    EXPECT_TRUE(Col::dark);
    const auto shot = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    EXPECT_COLOUR(shot, 600, 720, juce::Colour(kDark.bg));
    EXPECT_COLOUR(shot, 14, 30, juce::Colour(kDark.orange)); // the logo bar
    Col::set(false);
}
