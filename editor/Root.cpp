/*
 * Builds the editor's canvas and keeps it in step with the processor. The constructor sets
 * ctx.proc, adds the widgets and views, then starts a timer; on each tick refreshAll updates the
 * context, has refreshViews repaint what differs from the last state shown, and refreshes the
 * widgets and the help line. The shown members, grid.pos and lastTrig hold that last state and are
 * overwritten only after the comparison. Playing state is read from the engine's atomics, without
 * a lock. Actions such as a page change or a load refresh directly instead of waiting for the
 * tick.
 */
#include "editor/Root.h"
#include "editor/Theme.h"
#include "plugin/ParamIds.h"

#include <cstddef>

namespace tessui
{

const char* const kDefaultHelp =
    "Hover over anything for help.   Space = play / stop.   Each row can have its own "
    "length, speed and direction.";

// The editors open in this process, added by the constructor and removed by the destructor. They
// share one look, so switching it has to repaint them all.
juce::Array<Root*>& Root::all()
{
    static juce::Array<Root*> roots;
    return roots;
}

Root::Root(TessarineProcessor& proc) : trackList(&ctx), grid(&ctx), laneView(&ctx), ruler(&ctx)
{
    ctx.proc = &proc;
    for (int i = 0; i < tess::kTracks; ++i)
        muteValues[i] = proc.params.getRawParameterValue(tess::ids::mute(i));
    all().add(this);
    setSize(kWidth, kHeight);

    addHeader();
    addLibrary();
    addScenes();
    addSong();
    addLookSwitch();
    addExport();
    addSessionTools();
    addPages();
    place(trackList, layout::trackList, {});
    place(ruler, layout::ruler,
          "The steps shown, with the beats and bars of the selected track's speed. Page Up / Down turn the "
          "page, Home / End go to a row's ends, Ctrl+A selects the row, Esc drops a selection.");
    place(grid, layout::grid,
          "Click a step to switch it, drag to paint, right-drag to erase, Shift-click to select. Arrows move "
          "the cursor (Shift: select), Return switches, Delete clears, Ctrl+C / X / V copy, cut and paste.");
    addLaneTabs();
    place(laneView, layout::laneView,
          "Drag across the bars to draw the selected track's values, right-drag for the default. Alt+Up / "
          "Alt+Down change the cursor's steps (Shift: more). The number keys or Tab pick the lane.");
    // The tools area's two pages, shown one at a time.
    for (int page = 0; page < 2; ++page)
    {
        // A page's widgets are recognised by their position: those appended since from belong to
        // it. If 40 were there and the page adds 9, indices 40 to 48 go into pageWidgets. Anything
        // added outside this loop stays visible on both pages.
        const int from = widgets.size();
        page == 0 ? addSoundPanel() : addTrackTools();
        for (int i = from; i < widgets.size(); ++i)
            pageWidgets[page].add(widgets[i]);
    }
    addToolTabs();
    addEditTools();
    showTools(0);

    refreshAll();
    startTimer(33);
}

Root::~Root()
{
    // The timer stops first, so no refresh runs while the editor is taken apart. refreshables
    // holds plain pointers and is emptied before the widgets are deleted.
    stopTimer();
    holdFill(fillByMouse | fillByKey, false); // a fill held as the editor closes ends with it
    ctx.proc->edits().closePress();           // a press the editor saw is over when it closes
    all().removeFirstMatchingValue(this);
    refreshables.clear();
    widgets.clear(true);
}

// The help text travels as a property of the component itself, where currentHelp finds it when the
// mouse is over that component.
void Root::place(juce::Component& view, juce::Rectangle<int> bounds, const juce::String& help)
{
    if (help.isNotEmpty())
        view.getProperties().set("help", help);
    addAndMakeVisible(view);
    view.setBounds(bounds);
}

// An ID that is already set stays, which lets a widget with a changing or empty caption carry a
// fixed one.
void Root::name(juce::Component& c)
{
    if (c.getComponentID().isNotEmpty())
        return;
    if (auto* t = dynamic_cast<Tog*>(&c))
        c.setComponentID(t->text);
    else if (auto* v = dynamic_cast<Val*>(&c))
        c.setComponentID(v->label);
    else if (auto* p = dynamic_cast<Pick*>(&c))
        c.setComponentID(p->label);
}

void Root::addLookSwitch()
{
    auto* look =
        add<Tog>(layout::look, juce::String(),
                 "Switch between the light and the dark look. Your choice is remembered for every project.");
    look->setComponentID("LOOK");
    // The caption names the look that a click leads to, not the one in use.
    look->textFn = [] { return Col::dark ? juce::String("LIGHT") : juce::String("DARK"); };
    look->onClick = [this](const juce::MouseEvent&)
    {
        Col::set(!Col::dark);
        for (auto* r : all())
        {
            r->repaint();
            if (auto* parent = r->getParentComponent())
                parent->repaint();
        }
        const auto name = juce::String(Col::dark ? "Dark" : "Light");
        ctx.post(rememberLook(Col::dark) ? name + " look: remembered for next time"
                                         : name + " look: couldn't be saved for next time");
    };
}

const char* const kNoAudio =
    "No audio device is running, so nothing plays: choose one in Options > Audio/MIDI Settings.";

void Root::togglePlay()
{
    auto& e = ctx.proc->engine;
    const bool standalone = ctx.proc->wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    if (standalone && !ctx.audioRunning() && !e.playing.load())
    {
        ctx.post(kNoAudio); // without blocks the switch would wait unseen
        return;
    }
    const bool hostDrives = ctx.proc->value(tess::ids::sync) > 0.5f && !standalone;
    if (hostDrives && !e.playing.load() && !e.shownPlaying.load())
        ctx.post("SYNC is on: press play in your DAW (or switch SYNC off to run on its own)");
    // Flips the switch as one atomic step, so a change made by another thread between reading and
    // writing isn't lost. When the exchange fails, was receives the current value and the loop
    // tries again with its opposite. The SYNC message above is only a hint: the switch flips in
    // that case too.
    bool was = e.playing.load();
    while (!e.playing.compare_exchange_weak(was, !was))
    {
    }
}

void Root::timerCallback()
{
    refreshAll();
}

void Root::refreshViews()
{
    // A moving playhead or a fading flash repaints only the cells it changes: a whole grid at 64
    // columns costs milliseconds with the software renderer, one cell microseconds.
    auto& e = ctx.proc->engine;
    for (int i = 0; i < tess::kTracks; ++i)
    {
        const int p = e.shownStep[(size_t)i].load();
        const int c = e.triggerCount[(size_t)i].load();
        if (p != grid.pos[i])
        {
            grid.repaintStep(i, grid.pos[i]);
            grid.pos[i] = p;
            grid.repaintStep(i, p);
        }
        // A changed trigger count starts a flash at full level, however many triggers came since
        // the last refresh. After that it falls by a quarter each time: 1, 0.75, 0.5625 and so on,
        // reaching 0 at the 14th step, about half a second at the timer's pace.
        const float old = trackList.flash[i];
        const float level = c != lastTrig[i] ? 1.0f : old * 0.75f;
        trackList.flash[i] = level < 0.02f ? 0.0f : level;
        if (std::abs(level - old) > 0.01f)
            trackList.repaintNumber(i);
        lastTrig[i] = c;
    }
    // Mute (a host parameter, automatable) and solo live outside the pattern.
    int mutes = 0;
    // Bit i stands for track i, in mutes as in solo. The exclusive or below leaves the bits that
    // changed: mutes 0101 against shownMutes 0001 gives 0100, so only row 2, counted from 0, is
    // repainted.
    for (int i = 0; i < tess::kTracks; ++i)
        mutes |= muteValues[i]->load() > 0.5f ? 1 << i : 0;
    const int solo = ctx.proc->solo.load();
    for (int i = 0; i < tess::kTracks; ++i)
        if ((((mutes ^ shownMutes) | (solo ^ shownSolo)) >> i) & 1)
            trackList.repaintRow(i);
    shownMutes = mutes;
    shownSolo = solo;

    // followPlayhead reads the grid.pos set above and may turn the page, so it runs before the
    // page comparison below and the turn is painted in this same refresh. A new session or page
    // repaints the step views whole; only the last branch looks for single changes.
    followPlayhead();
    showPageButtons();
    const int sel = ctx.selected();
    const int gen = ctx.proc->sessionCount.load();
    if (gen != shownGen)
    {
        repaintSteps();
        repaint(layout::sectionCaption);
        trackList.repaint();
    }
    else if (ctx.displaySteps != shownSteps || ctx.firstStep != shownFirst)
        repaintSteps(); // another page: everything that shows steps, and nothing else
    else
    {
        if (sel != shownSel)
            repaintSelection(shownSel, sel);
        repaintChanges(sel);
    }
    // The shown state is copied last. Copied any earlier, the comparisons above would find no
    // difference and nothing would be repainted.
    shownPat = ctx.pat;
    shownSel = sel;
    shownSteps = ctx.displaySteps;
    shownFirst = ctx.firstStep;
    shownGen = gen;
}

void Root::repaintSelection(int before, int now)
{
    for (const int r : {before, now})
    {
        grid.repaintRow(r);
        trackList.repaintRow(r);
    }
    laneView.repaint();
    ruler.repaint();
    repaint(layout::sectionCaption);
}

void Root::repaintChanges(int sel)
{
    // An edit repaints the cells it changed: a drawn lane stroke one bar and one grid cell, not the
    // whole grid (milliseconds at 64 columns with the software renderer).
    constexpr auto settings = offsetof(tess::Track, len);
    for (int r = 0; r < tess::kTracks; ++r)
    {
        const auto& now = ctx.pat.tracks[r];
        const auto& was = shownPat.tracks[r];
        if (std::memcmp(&now, &was, sizeof now) == 0)
            continue;
        // Compares the part of Track from len to its end, which relies on the steps lying before
        // len and the settings from len on. Any other field put before len would pass as changed
        // above, yet lead to no repaint here or in the step loop. A changed setting repaints the
        // whole row, so its steps need no look of their own.
        if (std::memcmp(reinterpret_cast<const char*>(&now) + settings,
                        reinterpret_cast<const char*>(&was) + settings, sizeof now - settings) != 0)
        {
            grid.repaintRow(r); // its length, key colour or Euclid values
            trackList.repaintRow(r);
            if (r == sel)
            {
                laneView.repaint();
                ruler.repaint();
                repaint(layout::sectionCaption);
            }
            continue;
        }
        for (int s = 0; s < tess::kSteps; ++s)
            if (std::memcmp(&now.steps[s], &was.steps[s], sizeof(tess::Step)) != 0)
            {
                grid.repaintStep(r, s);
                if (r == sel)
                    laneView.repaintStep(s);
            }
    }
}

void Root::showPageButtons()
{
    for (int i = 0; i < (int)pageButtons.size(); ++i)
        if (auto* b = pageButtons[(size_t)i]; b != nullptr && b->isVisible() != (i < ctx.pages()))
            b->setVisible(i < ctx.pages());
}

void Root::repaintSteps()
{
    laneView.repaint();
    grid.repaint();
    ruler.repaint();
}

// Calls ctx.showPage, not Root::showPage, because this runs inside refreshViews and the latter
// would call that again. A negative position means there is no playhead to follow. With 16 steps
// shown, position 37 gives page 2, counted from 0, which holds positions 32 to 47.
void Root::followPlayhead()
{
    // While the pattern runs, the page holding the selected track's playhead is shown.
    const int p = grid.pos[ctx.selected()];
    if (ctx.follow && p >= 0 && ctx.proc->engine.shownPlaying.load())
        ctx.showPage(p / ctx.displaySteps);
}

void Root::showPage(int page)
{
    if (ctx.showPage(page))
        refreshViews();
}

void Root::setZoom(int columns)
{
    ctx.setZoom(columns);
    refreshViews();
}

// The context is updated before refreshViews, which compares ctx.pat with the pattern last shown.
// The help line comes last, so a message posted during this refresh can show at once.
void Root::refreshAll()
{
    releaseFillKey();
    ctx.settle();
    ctx.pull();
    // A scene asked for while audio ran, which then stopped: nothing would take it over.
    if (const int pending = ctx.proc->engine.pendingScene.load(); pending >= 0 && !ctx.audioRunning())
        ctx.switchScene(pending);
    refreshViews();
    for (auto* r : refreshables)
        r->refresh();
    const auto text = currentHelp();
    if (text != helpText)
    {
        helpText = text;
        repaint(0, layout::kHelpY - 2, kWidth, kHeight - layout::kHelpY + 2);
    }
}

// A status message wins for 3.5 seconds. After that the component under the mouse supplies the
// text, but only if it lies inside this editor, since the mouse may be over another window. One
// without help gives the default line.
juce::String Root::currentHelp() const
{
    if ((int)juce::Time::getMillisecondCounter() - ctx.statusTime < 3500 && ctx.status.isNotEmpty())
        return ctx.status;
    juce::String text;
    if (auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
        if (isParentOf(under))
            text = under->getProperties()["help"].toString();
    return text.isEmpty() ? juce::String(kDefaultHelp) : text;
}

// ---------------------------------------------------------------------------------------------

static float glyphWidth(const juce::Font& f, const juce::String& s)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText(f, s, 0.0f, 0.0f);
    return ga.getBoundingBox(0, -1, true).getWidth();
}

Root::LogoLayout Root::logoLayout()
{
    // The two words never grow wider than 182 pixels together: a wider face shrinks in proportion.
    auto font = fnt(20.0f, true);
    const auto measure = [&font]
    {
        return LogoLayout{font, glyphWidth(font, "ORLUNE"), glyphWidth(font, "SEQUENCER"),
                          0.26f * font.getHeight()};
    };
    auto l = measure();
    if (l.first + l.gap + l.second > 182.0f)
    {
        // Two words and a gap that measure 200 together bring the height from 20 down to 18.2.
        // They are measured again because the positions in paintLogo need the widths of the
        // smaller font.
        font.setHeight(font.getHeight() * 182.0f / (l.first + l.gap + l.second));
        l = measure();
    }
    return l;
}

void Root::paintLogo(juce::Graphics& g)
{
    // Most repaints are a few cells of the grid: the logo's glyphs are measured once per process.
    if (!g.clipRegionIntersects({0, 0, 214, 50}))
        return;
    g.setColour(Col::orange);
    g.fillRoundedRectangle(12.0f, 12.0f, 5.0f, 34.0f, 2.0f);
    // The words start at x 24 and take at most 182 pixels, so they end by 206, before the PLAY
    // button at 214.
    static const auto l = logoLayout();
    g.setFont(l.font);
    g.setColour(Col::text);
    g.drawText("ORLUNE", juce::Rectangle<float>(24.0f, 8.0f, l.first + 4.0f, 30.0f),
               juce::Justification::centredLeft, false);
    g.setColour(Col::orange);
    g.drawText("SEQUENCER", juce::Rectangle<float>(24.0f + l.first + l.gap, 8.0f, l.second + 4.0f, 30.0f),
               juce::Justification::centredLeft, false);
}

juce::String Root::sectionCaption() const
{
    return "TRACK " + juce::String(ctx.selected() + 1);
}

void Root::paint(juce::Graphics& g)
{
    // Counted, but its area is not noted: the canvas paints under every repaint of its children, with
    // the bounds of the whole repainted region as its clip's bounds.
    ++paintCount();
    g.fillAll(Col::bg);
    paintLogo(g);

    using J = juce::Justification;
    g.setColour(Col::dim);
    g.setFont(fnt(kCaption, true));
    g.drawText("16-TRACK STEP SEQUENCER", juce::Rectangle<float>(24, 34, 186, 12), J::centredLeft, false);
    for (int c = 0; c < TrackList::numColumns(); ++c)
    {
        // TrackList::col gives positions inside the track list, so kLeft is added to place a title
        // over its column on the canvas.
        const auto cell = TrackList::col(c, 0);
        g.drawText(TrackList::title(c),
                   juce::Rectangle<float>((float)(layout::kLeft + cell.getX()), (float)layout::kRulerY,
                                          (float)cell.getWidth(), (float)layout::kRulerHeight),
                   J::centred, false);
    }
    g.drawText("SCENES", layout::scenesCaption.toFloat(), J::centredLeft, false);
    g.drawText("PAGE", layout::pageCaption.toFloat(), J::centredRight, false);
    g.drawText("VIEW", layout::viewCaption.toFloat(), J::centredRight, false);

    g.setColour(Col::orangeHi);
    g.setFont(fnt(kText, true));
    g.drawText(sectionCaption(), layout::sectionCaption.toFloat(), J::centredLeft, false);

    g.setColour(Col::dim);
    g.setFont(fnt(kChoice, false));
    g.drawText(helpText, layout::help.toFloat(), J::centredLeft, true);
    paintDropTarget(g);
}

} // namespace tessui
