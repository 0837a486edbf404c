/*
 * Lays out a temporary editor over the caller's processor and captures it as an image, which can
 * then be encoded to a stream.
 */
#include "tools/EditorSnapshot.h"
#include "editor/SeqEditor.h"
#include "editor/Theme.h"

namespace render
{

juce::Image editorSnapshot(TessarineProcessor& proc, int width, std::optional<bool> dark)
{
    TessarineEditor editor(proc);
    // Follows the editor's construction, so a given look has the last word.
    if (dark.has_value())
        tessui::Col::set(*dark);
    // A request for 500 is painted 960 wide, one for 3000 at 2240.
    const int w = juce::jlimit(960, 2240, width);
    editor.setSize(w, juce::roundToInt(w * (double)tessui::Root::kHeight / tessui::Root::kWidth));
    editor.root->refreshAll();
    return editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
}

bool writeSnapshot(TessarineProcessor& proc, juce::OutputStream& out, int width, std::optional<bool> dark)
{
    const auto image = editorSnapshot(proc, width, dark);
    juce::PNGImageFormat png;
    return png.writeImageToStream(image, out);
}

} // namespace render
