#include "editor/Snapshot.h"

namespace tessui
{

int displayStepsFor(const tess::Pattern& p)
{
    int longest = 0;
    for (const auto& t : p.tracks)
        longest = juce::jmax(longest, (int)t.len);
    // A longest track of 16 gives 16 columns, 17 gives 32 and 33 gives 64.
    return longest <= 16 ? 16 : longest <= 32 ? 32 : 64;
}

bool Ctx::pull()
{
    bool changed = false;
    {
        // One comparison and, only when it differs, one copy: the pass runs thirty times a second.
        const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
        const auto& p = *proc->project;
        if (std::memcmp(&p.current, &pat, sizeof pat) != 0)
        {
            pat = p.current;
            changed = true;
        }
        std::memcpy(stored, p.stored, sizeof stored);
        customScale = p.customScale;
    }
    span = displayStepsFor(pat);
    setZoom(zoom);
    const auto blocks = proc->blocksRun.load(std::memory_order_relaxed);
    if (blocks != blocksSeen)
    {
        blocksSeen = blocks;
        blocksSeenAt = juce::jmax(1u, juce::Time::getMillisecondCounter());
    }
    return changed;
}

bool Ctx::audioRunning() const
{
    return blocksSeenAt != 0 && juce::Time::getMillisecondCounter() - blocksSeenAt < 500;
}

void Ctx::switchScene(int slot)
{
    auto& e = proc->engine;
    {
        const juce::SpinLock::ScopedLockType sl(e.lock);
        if (slot >= 0 && slot < tess::kScenes && proc->project->stored[slot] == 1)
        {
            proc->project->current = proc->project->scenes[slot];
            e.currentScene.store(slot);
        }
    }
    e.pendingScene.store(-1);
    pull();
}

void Ctx::setZoom(int columns)
{
    // A row is never squeezed because another one is long: the columns are the page's, not the span's.
    zoom = columns <= 16 ? 16 : columns <= 32 ? 32 : 64;
    displaySteps = juce::jmin(zoom, span);
    firstStep = juce::jlimit(0, span - displaySteps, firstStep) / displaySteps * displaySteps;
}

bool Ctx::showPage(int i)
{
    const int first = juce::jlimit(0, pages() - 1, i) * displaySteps;
    if (first == firstStep)
        return false;
    firstStep = first;
    return true;
}

void Ctx::post(const juce::String& text)
{
    status = text;
    statusTime = (int)juce::Time::getMillisecondCounter();
}

void Ctx::mirror(const tess::Project& p)
{
    pat = p.current;
    std::memcpy(stored, p.stored, sizeof stored);
    customScale = p.customScale;
}

void Ctx::replaceProject(const tess::Project& next, const juce::String& name)
{
    auto& before = scratch()[0];
    {
        const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
        before = *proc->project;
        *proc->project = next;
    }
    mirror(next);
    remember(name, 0, &before, &next, tess::kProjectBytes);
}

bool Ctx::loadSession(const juce::MemoryBlock& state, const juce::String& name)
{
    endTake();
    auto& copies = scratch(); // before and after
    {
        const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
        copies[0] = *proc->project;
    }
    const int soloBefore = proc->solo.load(), outputsBefore = proc->ownOutputs.load();
    if (!proc->applyState(state.getData(), (int)state.getSize(), true))
        return false;
    {
        const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
        copies[1] = *proc->project;
    }
    // No mouse press has this number, so the project and the masks beside it join one step.
    constexpr juce::int64 kLoad = -1;
    auto& h = proc->edits();
    h.record(name, 0, &copies[0], &copies[1], tess::kProjectBytes, kLoad);
    h.recordSolo(name, soloBefore, proc->solo.load(), kLoad);
    h.recordOutputs(name, outputsBefore, proc->ownOutputs.load(), kLoad);
    h.closePress();
    pull();
    return true;
}

std::array<tess::Project, 2>& Ctx::scratch()
{
    // Made on first use and then reused, so a caller must be done with the pair before the next
    // project write.
    if (scratchProjects == nullptr)
        scratchProjects = std::make_unique<std::array<tess::Project, 2>>();
    return *scratchProjects;
}

namespace
{
constexpr juce::int64 kWheelGap = 400;
juce::int64 lastWheel = -kWheelGap - 1, wheelStart = 0;
bool inWheel = false;
} // namespace

WheelTurn::WheelTurn()
{
    const auto now = juce::Time::currentTimeMillis();
    if (now - lastWheel > kWheelGap)
        wheelStart = now;
    lastWheel = now;
    inWheel = true;
}

WheelTurn::~WheelTurn()
{
    inWheel = false;
}

bool WheelTurn::recent()
{
    return juce::Time::currentTimeMillis() - lastWheel <= kWheelGap;
}

/** The mouse press under way (its press time), or 0 when no button is held: the writes of one press,
    a paint drag or a lane stroke, are one undo step; so are those of one turn of the wheel. */
static juce::int64 pressNow()
{
    if (inWheel)
        return -wheelStart;
    if (!juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return 0;
    const auto t = juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownTime().toMilliseconds();
    return t != 0 ? t : 1;
}

/** Whether an edit of the playing pattern gave a track another instrument. */
static bool soundsDiffer(const void* before, const void* after)
{
    const auto& b = *static_cast<const tess::Pattern*>(before);
    const auto& a = *static_cast<const tess::Pattern*>(after);
    for (int t = 0; t < tess::kTracks; ++t)
        if (b.tracks[t].sound != a.tracks[t].sound)
            return true;
    return false;
}

void Ctx::remember(const juce::String& name, int offset, const void* before, const void* after, int size)
{
    proc->edits().record(name, offset, before, after, size, pressNow());
    // Only another instrument can want a delay line: a drawn bar, a lane stroke's hundred writes a
    // second, copies no project to find that out.
    if (offset != 0 || size != (int)sizeof(tess::Pattern) || soundsDiffer(before, after))
        proc->provideDelayLines();
}

void Ctx::rememberChain(const juce::String& name, const tess::Chain& before, const tess::Chain& after)
{
    proc->edits().recordChain(name, before, after, pressNow());
}

tess::Chain Ctx::chain() const
{
    const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
    return proc->chain;
}

void Ctx::setSolo(int mask, const juce::String& name)
{
    // The exchange returns the old mask in the same step, and the undo record needs it.
    const int before = proc->solo.exchange(mask & 0xFFFF);
    proc->edits().recordSolo(name, before, mask & 0xFFFF, pressNow());
}

void Ctx::setOwnOutput(int track, bool own, const juce::String& name)
{
    const int bit = 1 << juce::jlimit(0, tess::kTracks - 1, track);
    const int before = own ? proc->ownOutputs.fetch_or(bit) : proc->ownOutputs.fetch_and(~bit);
    proc->edits().recordOutputs(name, before, own ? before | bit : before & ~bit, pressNow());
}

bool Ctx::undo()
{
    endTake();
    const auto name = proc->edits().undo(*proc->project, proc->engine.lock, proc->solo);
    proc->provideDelayLines();
    pull();
    post(name.isEmpty() ? juce::String("Nothing to undo") : "Undo: " + name);
    return name.isNotEmpty();
}

bool Ctx::redo()
{
    endTake();
    const auto name = proc->edits().redo(*proc->project, proc->engine.lock, proc->solo);
    proc->provideDelayLines();
    pull();
    post(name.isEmpty() ? juce::String("Nothing to redo") : "Redo: " + name);
    return name.isNotEmpty();
}

void Ctx::beginTake()
{
    auto& h = proc->edits();
    if (h.takeOpen())
        return;
    h.beginTake("recording", read([](const tess::Project& p) { return p.current; }));
    takeRan = proc->engine.shownPlaying.load();
}

void Ctx::endTake()
{
    auto& h = proc->edits();
    if (h.takeOpen())
        h.endTake(read([](const tess::Project& p) { return p.current; }));
    takeRan = false;
}

void Ctx::settle()
{
    auto& h = proc->edits();
    if (pressNow() == 0 && !WheelTurn::recent())
        h.closePress();
    const auto& e = proc->engine;
    const bool running = e.shownPlaying.load();
    if (h.takeOpen())
    {
        takeRan = takeRan || running;
        if (!e.record.load() || (takeRan && !running))
            endTake();
    }
    else if (e.record.load() && running)
        beginTake(); // recording without a begin (REC left on across a stop): a take from here
}

int Ctx::selected() const
{
    return juce::jlimit(0, tess::kTracks - 1, proc->engine.selectedTrack.load());
}

} // namespace tessui
