// The editor window, the canvas and its refresh pass, against a real processor.

#include "EditorRig.h"

using editor_rig::EditorRig;
namespace mouse = editor_rig::mouse;

TEST(EditorFrame, OpensAt1280By760AndScalesWithTheWidthAtAFixedAspectRatio)
{
    EditorRig rig;
    EXPECT_TRUE(rig.proc->hasEditor());
    EXPECT_EQ(rig.editor->getWidth(), 1280);
    EXPECT_EQ(rig.editor->getHeight(), 760);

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
        EXPECT_EQ(rig.root().getBounds(), juce::Rectangle<int>(0, 0, 1280, 760));
    }
}

TEST(EditorFrame, SpaceTogglesPlayAndEveryOtherKeyPassesThrough)
{
    EditorRig rig;
    rig.proc->setValue("sync", 0.0f);
    ASSERT_FALSE(rig.proc->engine.playing.load());
    EXPECT_TRUE(rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_TRUE(rig.proc->engine.playing.load());
    EXPECT_TRUE(rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_FALSE(rig.proc->engine.playing.load());

    for (const auto& key : {juce::KeyPress(juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, ' '),
                            juce::KeyPress(juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, ' '),
                            juce::KeyPress(juce::KeyPress::spaceKey, juce::ModifierKeys::altModifier, ' '),
                            juce::KeyPress('a'), juce::KeyPress(juce::KeyPress::returnKey)})
        EXPECT_FALSE(rig.editor->keyPressed(key)) << key.getTextDescription();
    EXPECT_FALSE(rig.proc->engine.playing.load());
}
