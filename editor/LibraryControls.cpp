/*
 * Lists, loads, imports and saves sessions for the header's library controls. Factory sessions and
 * session files go through loadSession, which sets the processor's session label only once the
 * state is accepted; a MIDI import writes the project, the parameters and the label itself. The
 * label's file decides where SAVE writes and whether a factory or a user entry can be ticked.
 * Menus and file dialogs answer later, so their callbacks hold a SafePointer and check that the
 * editor still exists.
 */
#include "editor/Root.h"
#include "editor/Theme.h"
#include "plugin/FactorySessions.h"
#include "plugin/MidiImport.h"
#include "plugin/SessionLibrary.h"

// The session library in the header: LIBRARY (the factory sessions by style and the user's own session
// files), SAVE, SAVE AS and IMPORT MIDI; and files dropped onto the editor. Every load is one undo
// step through the snapshot's seam; every failure names the file in the help line and changes nothing.

namespace tessui
{

namespace
{
// Factory choices have 0 to 999, user files 1000 to 4999, and 5000 opens the file dialog. The
// menu's item ids are one higher than these, because a PopupMenu reports 0 when it is dismissed.
constexpr int kUserBase = 1000; // menu choices: factory sessions from 0, user files from here
constexpr int kOpenFile = 5000;

juce::String shownName(const TessarineProcessor::SessionLabel& l)
{
    return l.name.isNotEmpty() ? l.name : juce::String("New session");
}

// Goes by the four bytes that open a standard MIDI file, so the extension doesn't matter. A
// missing file, or one shorter than four bytes, gives false.
bool isMidiFile(const juce::File& file)
{
    juce::FileInputStream in(file);
    char magic[4] = {};
    return in.openedOk() && in.read(magic, 4) == 4 && std::memcmp(magic, "MThd", 4) == 0;
}

/** The folder EXPORT MIDI saves into, where a user's MIDI files are likely to be. */
juce::File midiFolder()
{
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory).getChildFile("Orlune Sequencer");
}
} // namespace

void Root::addLibrary()
{
    auto& proc = *ctx.proc;
    auto* library = add<Pick>(
        layout::library, "LIBRARY", [&proc] { return juce::StringArray{shownName(proc.sessionLabel())}; },
        [] { return 0; }, [this](int choice) { chooseFromLibrary(choice); },
        "Sessions to start from: the factory's grooves by style and the sessions you saved. One click loads "
        "one (UNDO takes it back); your sync, sound and MIDI key settings stay as they are.");
    library->menu = [this] { return libraryMenu(); };

    add<Tog>(layout::save, "SAVE",
             "Save the session to its file in your library (Music/Orlune Sequencer/Sessions); a session "
             "without one asks for a name.")
        ->onClick = [this](const juce::MouseEvent&) { saveSession(); };
    add<Tog>(
        layout::saveAs, "SAVE AS",
        "Save the session under a name of your own in your library, to load from LIBRARY in any project.")
        ->onClick = [this](const juce::MouseEvent&) { saveSessionAs(); };
    add<Tog>(layout::importMidi, "IMPORT MIDI",
             "Make the first bars of a MIDI file the pattern: a track per drum note, or KEY tracks for its "
             "melodic parts. You can also drop a MIDI file or a session file onto the editor.")
        ->onClick = [this](const juce::MouseEvent&) { importMidi(); };
}

// Also fills listed, which chooseFromLibrary uses later to turn a user choice back into a file.
// Both have to work from the same list: scanning the folder again in between could shift the
// indices and load another session.
juce::PopupMenu Root::libraryMenu()
{
    // One list, every session one click away: a heading for each style, then the user's own files
    // (a heading for each of their folders).
    const auto current = ctx.proc->sessionLabel();
    juce::PopupMenu menu;
    const auto& factory = tess::factorySessions();
    juce::StringArray categories;
    for (const auto& s : factory)
        categories.addIfNotAlreadyThere(s.category);
    for (const auto& category : categories)
    {
        menu.addSectionHeader(category);
        // The whole list is searched for each style, so i stays the index that tess::factoryState
        // needs and a style's sessions share a heading even when they are not adjacent. The tick
        // needs a label without a file: a user's session saved under a factory name doesn't tick
        // the factory's entry.
        for (int i = 0; i < (int)factory.size(); ++i)
            if (const auto& s = factory[(size_t)i]; s.category == category)
                menu.addItem(i + 1, s.name, true, current.file == juce::File() && current.name == s.name);
    }

    menu.addSectionHeader("MY SESSIONS");
    listed = tess::userSessions();
    if (listed.empty())
        menu.addItem(-1, "None saved yet: SAVE AS keeps the session here", false);
    juce::String folder;
    for (int k = 0; k < (int)listed.size(); ++k)
    {
        // A heading is added when the category differs from that of the session before, so a
        // folder gets a single heading only while its sessions are adjacent in the list.
        const auto& s = listed[(size_t)k];
        if (s.category != folder)
            menu.addSectionHeader("MY SESSIONS / " + (folder = s.category));
        menu.addItem(kUserBase + k + 1, s.name, true, s.file == current.file);
    }
    menu.addSeparator();
    menu.addItem(kOpenFile + 1, "Open a session file...");
    return menu;
}

// The ranges are tested from the top down: 5000 would also pass the user-file test, so it has to
// be caught first.
void Root::chooseFromLibrary(int choice)
{
    if (choice == kOpenFile)
    {
        openSessionFileDialog();
        return;
    }
    if (choice >= kUserBase)
    {
        // The third file listed has item id 1003 and is choice 1002, which makes k 2. An index
        // past the end is ignored.
        const size_t k = (size_t)(choice - kUserBase);
        if (k < listed.size())
            openSessionFile(listed[k].file);
        return;
    }
    const auto& factory = tess::factorySessions();
    if (choice < 0 || choice >= (int)factory.size())
        return;
    const auto& name = factory[(size_t)choice].name;
    if (!loadSession(tess::factoryState(choice), {name, {}}))
        ctx.post("Couldn't load " + name);
}

// On failure the label and the views stay as they were and the message is left to the caller. On
// success refreshAll shows the session at once, without waiting for the timer.
bool Root::loadSession(const juce::MemoryBlock& state, const TessarineProcessor::SessionLabel& label)
{
    if (!ctx.loadSession(state, "load " + label.name))
        return false;
    ctx.proc->setSessionLabel(label);
    ctx.post("Loaded " + label.name);
    refreshAll();
    return true;
}

void Root::openSessionFile(const juce::File& file)
{
    juce::MemoryBlock state;
    juce::String why;
    const auto name = file.getFileNameWithoutExtension();
    // A session file is saved to again; a state kept by something else (a host, the standalone app) is not.
    const bool own = file.hasFileExtension(tess::kSessionExtension);
    // loadSession gives no reason of its own, so when why is empty the message falls back to a
    // general one.
    if (!tess::readSessionFile(file, state, why) || !loadSession(state, {name, own ? file : juce::File()}))
        ctx.post("Couldn't load " + file.getFileName() + ": " +
                 (why.isNotEmpty() ? why : "it holds no session"));
}

void Root::openSessionFileDialog()
{
    // ctx keeps the chooser because a FileChooser has to outlive launchAsync, which returns before
    // the user has answered. Cancelling gives an empty File, which the callback ignores.
    ctx.chooser = std::make_unique<juce::FileChooser>("Open a session", tess::userLibraryFolder(),
                                                      juce::String("*") + tess::kSessionExtension);
    using Flags = juce::FileBrowserComponent::FileChooserFlags;
    juce::Component::SafePointer<Root> self(this);
    ctx.chooser->launchAsync(Flags::openMode | Flags::canSelectFiles,
                             [self](const juce::FileChooser& chooser)
                             {
                                 if (self != nullptr && chooser.getResult() != juce::File())
                                     self->openSessionFile(chooser.getResult());
                             });
}

// Writes without asking when the label has a file whose folder still exists, even if the file
// itself is gone. Otherwise, as after a factory load or when the folder was removed, the user
// chooses a place.
void Root::saveSession()
{
    const auto file = ctx.proc->sessionLabel().file;
    if (file != juce::File() && file.getParentDirectory().isDirectory())
        saveSessionTo(file);
    else
        saveSessionAs();
}

void Root::saveSessionAs()
{
    const auto folder = tess::userLibraryFolder();
    folder.createDirectory(); // a failure shows when the file is written
    const auto name = ctx.proc->sessionLabel().name;
    ctx.chooser = std::make_unique<juce::FileChooser>(
        "Save the session",
        folder.getChildFile((name.isNotEmpty() ? name : "My session") + tess::kSessionExtension),
        juce::String("*") + tess::kSessionExtension);
    using Flags = juce::FileBrowserComponent::FileChooserFlags;
    juce::Component::SafePointer<Root> self(this);
    ctx.chooser->launchAsync(Flags::saveMode | Flags::canSelectFiles | Flags::warnAboutOverwriting,
                             [self](const juce::FileChooser& chooser)
                             {
                                 const auto chosen = chooser.getResult();
                                 if (self != nullptr && chosen.getFullPathName().isNotEmpty())
                                     self->saveSessionTo(chosen.withFileExtension(tess::kSessionExtension));
                             });
}

bool Root::saveSessionTo(const juce::File& file)
{
    auto& proc = *ctx.proc;
    // The new label is set before the state is taken, and the old one is kept to put back if
    // writing fails. Without that, the next SAVE would aim at a file that was never written.
    const auto before = proc.sessionLabel();
    proc.setSessionLabel({file.getFileNameWithoutExtension(), file});
    juce::MemoryBlock state;
    proc.getStateInformation(state);
    juce::String why;
    if (!tess::writeSessionFile(file, state, why))
    {
        proc.setSessionLabel(before);
        ctx.post("Couldn't save " + file.getFileName() + ": " + why);
        return false;
    }
    ctx.post("Saved " + file.getFileNameWithoutExtension() + " to " + folderName(file.getParentDirectory()));
    return true;
}

// Asks twice, first for the kind of import, then for the file. The editor can close during either
// question, so both callbacks check self, and key is copied into the second.
void Root::importMidi()
{
    juce::PopupMenu menu;
    menu.addItem(1, "A MIDI file, a track per note (drums)...");
    menu.addItem(2, "A MIDI file, its melodic parts as KEY tracks...");
    juce::Component::SafePointer<Root> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options(),
                       [self](int result)
                       {
                           if (self == nullptr || result < 1)
                               return;
                           const bool key = result == 2;
                           auto& chooser = self->ctx.chooser;
                           chooser = std::make_unique<juce::FileChooser>("Import MIDI", midiFolder(),
                                                                         "*.mid;*.midi");
                           using Flags = juce::FileBrowserComponent::FileChooserFlags;
                           chooser->launchAsync(Flags::openMode | Flags::canSelectFiles,
                                                [self, key](const juce::FileChooser& c)
                                                {
                                                    if (self != nullptr && c.getResult() != juce::File())
                                                        self->importMidiFile(c.getResult(), key);
                                                });
                       });
}

void Root::importMidiFile(const juce::File& file, bool melodicAsKey)
{
    // The size is checked first, so an oversized file is never read into memory. A missing file
    // has size 0, passes that check and fails in loadFileAsData; existsAsFile then picks the
    // message.
    juce::MemoryBlock data;
    if (file.getSize() > (juce::int64)tess::kMaxMidiFileBytes || !file.loadFileAsData(data))
    {
        ctx.post("Couldn't import " + file.getFileName() + ": " +
                 (file.existsAsFile() ? "it is larger than any MIDI file or cannot be read"
                                      : "the file is not there"));
        return;
    }
    const auto im = tess::importMidi(data.getData(), data.getSize(), {melodicAsKey});
    if (!im.ok)
    {
        ctx.post("Couldn't import " + file.getFileName() + ": " + im.message);
        return;
    }
    // The project is untouched up to here, so a refused file leaves the session as it was. The
    // label set below has a name but no file: after importing beat.mid, SAVE goes to saveSessionAs
    // and suggests beat as the name.
    ctx.writeProject([&im](tess::Project& p) { tess::importInto(p, im); }, "import " + file.getFileName());
    tess::setImportParameters(*ctx.proc, im);
    ctx.proc->engine.currentScene.store(-1); // the pattern playing is no scene's
    ctx.proc->setSessionLabel({file.getFileNameWithoutExtension(), {}});
    ctx.post("Imported " + file.getFileName() + ": " + im.message);
    refreshAll();
}

bool Root::isInterestedInFileDrag(const juce::StringArray& files)
{
    return !files.isEmpty();
}

void Root::fileDragEnter(const juce::StringArray&, int, int)
{
    dropping = true;
    repaint();
}

void Root::fileDragExit(const juce::StringArray&)
{
    dropping = false;
    repaint();
}

// Uses only the first file. Its content decides: a MIDI file is imported with a track per note,
// and anything else is tried as a session file, with openSessionFile reporting a failure.
void Root::filesDropped(const juce::StringArray& files, int, int)
{
    dropping = false;
    repaint();
    const juce::File file(files[0]);
    if (isMidiFile(file))
        importMidiFile(file, false);
    else
        openSessionFile(file);
}

void Root::paintDropTarget(juce::Graphics& g)
{
    if (!dropping)
        return;
    g.setColour(Col::orange);
    g.drawRect(getLocalBounds(), 3);
}

} // namespace tessui
