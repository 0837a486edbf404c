#pragma once

// The editor's canvas: every control and view on a fixed 1280 x 760 layout, the logo, the captions
// and the help line, refreshed from the processor every 33 ms. The editor window scales it.
// Message thread only.

#include "editor/ChainStrip.h"
#include "editor/Grid.h"
#include "editor/HostParam.h"
#include "editor/LaneView.h"
#include "editor/Layout.h"
#include "editor/Ruler.h"
#include "editor/Snapshot.h"
#include "editor/TrackList.h"
#include "editor/Widgets.h"

#include "plugin/SessionLibrary.h"
#include <array>

namespace tessui
{

class Root : public juce::Component, public juce::Timer, public juce::FileDragAndDropTarget
{
public:
    static constexpr int kWidth = 1280, kHeight = 760;

    explicit Root(TessarineProcessor& proc);
    ~Root() override;

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    /** Brings every view and widget up to date with the processor, repainting only what changed. */
    void refreshAll();

    /** Every live Root of the process, in creation order. */
    static juce::Array<Root*>& all();

    /** The editor's keys besides the space bar: the step cursor and its edits, pages, lanes, undo and
        the clipboard. False for a key the editor leaves to the host. */
    bool handleKey(const juce::KeyPress& key);

    /** Moves the step cursor (showing it first, where nothing moves); extend keeps the block's anchor. */
    void moveCursor(int rows, int steps, bool extend);
    /** Puts the cursor on a step (extend: selects the block from the anchor to it). */
    void setCursor(int row, int step, bool extend);

    /** UNDO and REDO (also Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y). */
    void undo();
    void redo();

    /** COPY TRACK and PASTE TRACK (also Ctrl+C and Ctrl+V): the selected track through the system
        clipboard. */
    void copyTrack();
    void pasteTrack();

    /** Creates a widget, places it, shows it and puts it in the refresh list. Its component ID is its
        caption or label (scene, page and view buttons get names of their own), which tests find it by. */
    template <typename T, typename... Args> T* add(juce::Rectangle<int> bounds, Args&&... args)
    {
        auto* w = new T(std::forward<Args>(args)...);
        widgets.add(w);
        addAndMakeVisible(w);
        w->setBounds(bounds);
        refreshables.add(w);
        name(*w);
        return w;
    }

    /** Shows another page (or, with follow, the one the playhead is on), repainting what shows steps. */
    void showPage(int page);
    void setZoom(int columns);

    /** The play switch, shared by PLAY and the space bar. */
    void togglePlay();

    /** The record switch: turning it on makes MIDI keys play (and record) the tracks. */
    void toggleRecord();

    /** FILL, held by the mouse on its button or by the F key: the "fill" parameter is on while either
        holds it, as one host gesture, so a DAW recording automation keeps the fill. */
    enum FillHolder
    {
        fillByMouse = 1,
        fillByKey = 2
    };
    void holdFill(int holder, bool held);
    /** The F key pressed (true when it was that key), and let go (also when the key is found up later,
        as after the focus moved away while it was held). */
    bool pressFillKey(const juce::KeyPress& key);
    void releaseFillKey();

    /** A scene button's click: store into an empty slot or switch to a stored one; popup opens the
        slot's menu instead. */
    void sceneClick(int slot, bool popup);

    /** A scene slot's menu: store the pattern here, and empty it (only when it is stored). */
    juce::PopupMenu sceneMenu(int slot) const;

    /** Asks for a file name and saves eight bars of the pattern there as a MIDI file. */
    void exportMidi();

    /** The export dialog's answer: writes the file for a chosen name, or nothing when it is empty. */
    void saveExport(const juce::File& chosen);

    /** LIBRARY's menu: the factory sessions by category, the user's session files, and a file to open.
        Its choices are factory numbers, then user files from 1000, and opening a file at 5000. */
    juce::PopupMenu libraryMenu();
    void chooseFromLibrary(int choice);

    /** Loads a session's saved state as one undo step under this label; false when it holds none. */
    bool loadSession(const juce::MemoryBlock& state, const TessarineProcessor::SessionLabel& label);

    /** Loads the session a file holds, or says in the help line why it could not. */
    void openSessionFile(const juce::File& file);

    /** SAVE: to the session's own file, else as SAVE AS. SAVE AS: a file in the library, by the dialog. */
    void saveSession();
    void saveSessionAs();
    bool saveSessionTo(const juce::File& file);

    /** IMPORT MIDI: a menu of the two ways, then the file dialog. */
    void importMidi();
    void importMidiFile(const juce::File& file, bool melodicAsKey);

    /** Files dropped onto the editor: a MIDI file is imported, anything else loaded as a session. */
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    /** The text the help line shows now: a fresh status message, else the hover help, else the default. */
    juce::String currentHelp() const;

    /** "TRACK n" for the selected track. */
    juce::String sectionCaption() const;

    /** Shows page 0 (SOUND) or 1 (EUCLID + TOOLS) of the tools area under the track list. */
    void showTools(int page);

    /** The logo's font and word widths: bold 20, shrunk so the two words and their gap fit 182 pixels. */
    struct LogoLayout
    {
        juce::Font font;
        float first, second, gap;
    };
    static LogoLayout logoLayout();

    Ctx ctx;
    TrackList trackList;
    Grid grid;
    LaneView laneView;
    Ruler ruler;
    ChainStrip* chainStrip = nullptr;
    juce::OwnedArray<juce::Component> widgets;
    juce::Array<Refreshable*> refreshables;
    tess::Pattern shownPat;
    int shownSel = -1;
    int shownSteps = -1;
    int shownFirst = -1;
    int shownMutes = 0, shownSolo = 0;
    std::atomic<float>* muteValues[tess::kTracks] = {};
    std::array<Tog*, 4> pageButtons{}; // only the pages there are show
    int shownGen = -1;
    int lastTrig[tess::kTracks] = {};
    juce::String helpText;
    int fillHolders = 0;
    std::unique_ptr<HostParam> fillGesture;
    std::vector<tess::UserSession> listed; // the user files LIBRARY's menu showed last
    bool dropping = false;                 // a file is dragged over the editor
    int toolsPage = 0;
    juce::Array<juce::Component*> pageWidgets[2]; // the widgets of each page of the tools area

private:
    void addSong();
    // Each group of controls wires its own widgets (one file each).
    void addHeader();
    void addScenes();
    void addLookSwitch();
    void addExport();
    void addSessionTools();
    void addLaneTabs();
    void addTrackTools();
    void addSoundPanel();
    void addToolTabs();
    void addEditTools();
    /** A value widget for one of the selected track's parameters (by track), a drag one host gesture. */
    Val* addTrackValue(juce::Rectangle<int> bounds, const juce::String& label, float lo, float hi, float def,
                       std::function<juce::String(int)> idOf, std::function<float(float)> snap,
                       std::function<juce::String(float)> fmt, const juce::String& help);
    void addPages();
    void cursorMoved(const Cursor& before);
    bool editKey(const juce::KeyPress& key);
    bool clipboardKey(int code, bool shift);
    void pickLane(int lane);
    void addLibrary();
    void openSessionFileDialog();
    void paintDropTarget(juce::Graphics& g);
    void repaintSteps();
    void showPageButtons();
    void repaintSelection(int before, int now);
    void repaintChanges(int sel);
    void followPlayhead();
    static void name(juce::Component& c);
    void place(juce::Component& view, juce::Rectangle<int> bounds, const juce::String& help);
    void paintLogo(juce::Graphics& g);
    void refreshViews();
};

/** The default help line text. */
extern const char* const kDefaultHelp;

/** A folder as the status line names it: under the home folder, from "~/". */
juce::String folderName(const juce::File& folder);

/** What PLAY says in the standalone app while no audio device runs. */
extern const char* const kNoAudio;

} // namespace tessui
