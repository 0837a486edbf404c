#include "editor/DragHandle.h"
#include "editor/Root.h"
#include "editor/Theme.h"
#include "plugin/MidiExport.h"
#include "plugin/TrackClip.h"

// The edit tools under the pattern tools: UNDO, REDO, COPY TRACK and PASTE TRACK; and the DRAG
// handle beside the scenes, which hands the host the pattern as a MIDI file.

namespace tessui
{

DragHandle::DragHandle(std::function<juce::MemoryBlock()> bytesFn, const juce::String& help)
    // A folder no other editor, in this process or another, can pick: each removes its own when it closes.
    : bytes(std::move(bytesFn)), folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                                            .getChildFile("orlune-drag-" + juce::Uuid().toDashedString()))
{
    getProperties().set("help", help);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

DragHandle::~DragHandle()
{
    folder.deleteRecursively();
}

void DragHandle::paint(juce::Graphics& g)
{
    notePaint(*this, g);
    g.setColour(Col::panelHi);
    g.fillRoundedRectangle(face(*this), 4.0f);
    g.setColour(Col::text);
    g.setFont(fnt(kText, true));
    g.drawText("DRAG", face(*this), juce::Justification::centred, false);
}

void DragHandle::mouseDown(const juce::MouseEvent&)
{
    offered = false;
}

void DragHandle::mouseDrag(const juce::MouseEvent& e)
{
    if (offered || e.getDistanceFromDragStart() < 4)
        return;
    offered = true; // once per press, whatever the answer
    // A new name for each drag: a host that keeps the dropped file where it is keeps what it was given.
    folder.createDirectory();
    const auto file = folder.getNonexistentChildFile("Orlune Sequencer pattern", ".mid", false);
    if (!tess::writeMidiFile(bytes(), file))
    {
        if (onFailed)
            onFailed();
        return;
    }
    lastFile = file;
    started =
        juce::DragAndDropContainer::performExternalDragDropOfFiles({file.getFullPathName()}, false, this);
}

void Root::addEditTools()
{
    auto* undoTog = add<Tog>(layout::undo, "UNDO",
                             "Undo the last change to the pattern, the scenes or the custom scale (Ctrl+Z). "
                             "Mute, level, tempo and the other knobs are left to your DAW's undo.");
    undoTog->enabled = [this] { return ctx.proc->edits().canUndo(); };
    undoTog->onClick = [this](const juce::MouseEvent&) { undo(); };

    auto* redoTog = add<Tog>(layout::redo, "REDO", "Redo what UNDO took back (Ctrl+Shift+Z or Ctrl+Y).");
    redoTog->enabled = [this] { return ctx.proc->edits().canRedo(); };
    redoTog->onClick = [this](const juce::MouseEvent&) { redo(); };

    add<Tog>(layout::copyTrack, "COPY TRACK",
             "Copy the selected track, its steps and settings, to the clipboard (Ctrl+C), to paste onto "
             "another track or into another Orlune Sequencer.")
        ->onClick = [this](const juce::MouseEvent&) { copyTrack(); };
    add<Tog>(layout::pasteTrack, "PASTE TRACK",
             "Paste a copied track over the selected track (Ctrl+V). UNDO takes it back.")
        ->onClick = [this](const juce::MouseEvent&) { pasteTrack(); };

    auto* drag = add<DragHandle>(
        layout::drag,
        [this]
        {
            // The very file EXPORT MIDI saves: the pattern as it plays now, at the tempo in use.
            return tess::exportSession(*ctx.proc, ctx.proc->engine.shownBpm.load());
        },
        "Drag this onto a track in your DAW: the pattern as an 8-bar MIDI file, the same file EXPORT MIDI "
        "saves.");
    drag->setComponentID("DRAG");
    drag->onFailed = [this] { ctx.post("Couldn't write the MIDI file to drag"); };
}

void Root::undo()
{
    ctx.undo();
    refreshAll();
}

void Root::redo()
{
    ctx.redo();
    refreshAll();
}

void Root::copyTrack()
{
    const int sel = ctx.selected();
    const auto track = ctx.read([sel](const tess::Project& p) { return p.current.tracks[sel]; });
    juce::SystemClipboard::copyTextToClipboard(tess::trackToText(track));
    ctx.post("Copied track " + juce::String(sel + 1));
}

void Root::pasteTrack()
{
    tess::Track track;
    juce::String why;
    if (!tess::trackFromText(juce::SystemClipboard::getTextFromClipboard(), track, why))
    {
        ctx.post("Nothing pasted: " + why);
        return;
    }
    const int sel = ctx.selected();
    ctx.write([sel, track](tess::Pattern& p) { p.tracks[sel] = track; }, "paste track");
    ctx.post("Pasted onto track " + juce::String(sel + 1));
    refreshAll();
}

} // namespace tessui
