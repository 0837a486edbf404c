/*
 * Gathers edits into one open step and turns it into a compact undo step when it closes. The
 * record calls go through join, which either continues the open step or commits it and starts
 * another; commit then compares two project-sized buffers, base and latest, and keeps just the
 * runs that differ. Both buffers and the dirty bits belong to the open step alone, so a step has
 * to be committed before the next one starts. Finished steps move between done and undone as undo
 * and redo apply them, while held tracks the cost of both lists.
 */
#include "plugin/EditHistory.h"

namespace tess
{

namespace
{
// The current pattern fills bytes 0 to kPatternBytes - 1 of a Project; the take code depends on it
// lying at the front.
constexpr int kPatternBytes = (int)sizeof(Pattern);

juce::uint8* bytesOf(Project& p)
{
    return reinterpret_cast<juce::uint8*>(&p);
}
} // namespace

EditHistory::EditHistory(Chain* liveChain, std::atomic<int>* liveOutputs)
    : chain(liveChain), outputs(liveOutputs), base(std::make_unique<Project>()),
      latest(std::make_unique<Project>())
{
}

size_t EditHistory::Step::cost() const
{
    // Counts capacity, not size, as that is what the vectors really hold on to.
    return sizeof(Step) + ranges.capacity() * sizeof(Range) + bytes.capacity() +
           chains.capacity() * sizeof(Chain) + name.getNumBytesAsUTF8();
}

void EditHistory::start(const juce::String& name, juce::int64 press, bool take)
{
    open = Open{};
    open.active = true;
    open.take = take;
    open.press = press;
    open.name = name;
    // Clearing the bits is enough to make old contents of base and latest count for nothing, so
    // neither buffer is wiped.
    dirty.reset();
}

void EditHistory::record(const juce::String& name, int offset, const void* before, const void* after,
                         int size, juce::int64 press)
{
    // Checked before join, so a rejected write neither opens nor closes a step.
    if (offset < 0 || size <= 0 || offset + size > kProjectBytes)
        return;
    join(name, press);

    const auto* b = static_cast<const juce::uint8*>(before);
    const auto* a = static_cast<const juce::uint8*>(after);
    auto* first = bytesOf(*base);
    auto* last = bytesOf(*latest);
    for (int i = 0; i < size; ++i)
    {
        const int at = offset + i;
        if (!dirty[(size_t)at])
        {
            // An untouched byte that keeps its value stays out of the step; once dirty, a byte is
            // followed even when a write leaves it alone.
            if (b[i] == a[i])
                continue;
            dirty[(size_t)at] = true;
            // A take's base of the current pattern is the pattern at its start, recorded notes aside.
            if (!(open.take && at < kPatternBytes))
                first[at] = b[i];
            open.lo = juce::jmin(open.lo, at);
            open.hi = juce::jmax(open.hi, at + 1);
        }
        last[at] = a[i];
        // Stays true once set, even if a later write restores the first value; commit does the
        // exact comparison.
        open.changed = open.changed || first[at] != a[i];
    }

    if (press == 0 && !open.take)
        commit(); // a click, a key or a menu answer is a step on its own
}

void EditHistory::join(const juce::String& name, juce::int64 press)
{
    // Press 0 never matches, so such a write joins nothing but a take.
    const bool joins = open.active && (open.take || (press != 0 && press == open.press));
    if (!joins)
    {
        commit();
        start(name, press, false);
    }
}

void EditHistory::recordSolo(const juce::String& name, int before, int after, juce::int64 press)
{
    recordMask(&Open::solo, name, before, after, press);
}

void EditHistory::recordOutputs(const juce::String& name, int before, int after, juce::int64 press)
{
    recordMask(&Open::outputs, name, before, after, press);
}

void EditHistory::recordMask(MaskChange Open::*mask, const juce::String& name, int before, int after,
                             juce::int64 press)
{
    join(name, press);
    auto& m = open.*mask;
    // Only the first change sets before: a press that moves the mask 1, 3, 7 is kept as 1 to 7.
    if (m.before < 0)
        m.before = before;
    m.after = after;
    open.changed = open.changed || m.before != after;
    if (press == 0 && !open.take)
        commit();
}

void EditHistory::recordChain(const juce::String& name, const Chain& before, const Chain& after,
                              juce::int64 press)
{
    join(name, press);
    // A chain has no value that means "not set", hence the flag where the masks use -1.
    if (!open.chainSet)
        open.chainFirst = before;
    open.chainSet = true;
    open.chainLast = after;
    open.changed = open.changed || open.chainFirst != after;
    if (press == 0 && !open.take)
        commit();
}

void EditHistory::closePress()
{
    if (open.active && !open.take)
        commit();
}

void EditHistory::beginTake(const juce::String& name, const Pattern& now)
{
    if (open.take)
        return;
    // Must come before the copy below, since commit still reads the previous step's base.
    commit();
    start(name, 0, true);
    std::memcpy(bytesOf(*base), &now, sizeof(Pattern));
}

void EditHistory::endTake(const Pattern& now)
{
    if (!open.take)
        return;
    const auto* n = reinterpret_cast<const juce::uint8*>(&now);
    auto* first = bytesOf(*base);
    auto* last = bytesOf(*latest);
    // Notes recorded by the audio thread never pass through record(), so they are found by
    // comparing the whole pattern with its start.
    for (int at = 0; at < kPatternBytes; ++at)
    {
        last[at] = n[at];
        if (first[at] != n[at] || dirty[(size_t)at])
        {
            dirty[(size_t)at] = true;
            open.lo = juce::jmin(open.lo, at);
            open.hi = juce::jmax(open.hi, at + 1);
            open.changed = open.changed || first[at] != n[at];
        }
    }
    commit();
}

void EditHistory::commit()
{
    if (!open.active)
        return;
    const Open o = open;
    // Closed before anything can return, so even a step without changes is no longer open; the
    // dirty bits stay for the comparison below.
    open = Open{};
    if (!o.changed)
        return;

    Step s;
    s.name = o.name;
    const auto* first = bytesOf(*base);
    const auto* last = bytesOf(*latest);
    const auto differs = [&](int at) { return dirty[(size_t)at] && first[at] != last[at]; };
    // Changed bytes 10, 11, 12 and 14 give ranges {10, 3} and {14, 1}, and 3 + 3 + 1 + 1 stored
    // bytes.
    for (int at = o.lo; at < o.hi;)
    {
        if (!differs(at))
        {
            ++at;
            continue;
        }
        int end = at;
        while (end < o.hi && differs(end))
            ++end;
        s.ranges.push_back({at, end - at});
        s.bytes.insert(s.bytes.end(), first + at, first + end);
        s.bytes.insert(s.bytes.end(), last + at, last + end);
        at = end;
    }
    if (o.solo.changed())
        s.solo = o.solo;
    if (o.outputs.changed())
        s.outputs = o.outputs;
    if (o.chainSet && o.chainFirst != o.chainLast)
        s.chains = {o.chainFirst, o.chainLast};
    // An edit that went from 5 to 7 and back to 5 ends here, leaving the undone steps available
    // for redo.
    if (s.ranges.empty() && !s.solo.changed() && !s.outputs.changed() && s.chains.empty())
        return;
    // Shrunk before cost() is taken, so held is not charged for spare capacity.
    s.ranges.shrink_to_fit();
    s.bytes.shrink_to_fit();

    // A new edit after an undo leaves the undone steps behind for good.
    for (const auto& u : undone)
        held -= u.cost();
    undone.clear();
    held += s.cost();
    done.push_back(std::move(s));
    trim();
}

void EditHistory::trim()
{
    // The oldest steps go first: a 257th step pushes out the first.
    while (!done.empty() && ((int)done.size() > kMaxSteps || held > kMaxBytes))
    {
        held -= done.front().cost();
        done.pop_front();
    }
}

bool EditHistory::canUndo() const
{
    return !done.empty() || (open.active && open.changed);
}

bool EditHistory::canRedo() const
{
    // An open change would clear the undone steps when redo commits it, so redo is not offered.
    return !undone.empty() && !(open.active && open.changed);
}

void EditHistory::apply(const Step& s, bool after, Project& live, juce::SpinLock& lock,
                        std::atomic<int>& solo) const
{
    // The masks are atomics and are stored before the lock is taken; the chain and the project
    // bytes change together under it.
    if (s.solo.changed())
        solo.store(after ? s.solo.after : s.solo.before);
    if (outputs != nullptr && s.outputs.changed())
        outputs->store(after ? s.outputs.after : s.outputs.before);
    const juce::SpinLock::ScopedLockType sl(lock);
    if (chain != nullptr && !s.chains.empty())
        *chain = s.chains[after ? 1 : 0];
    auto* to = bytesOf(live);
    size_t at = 0;
    for (const auto& r : s.ranges)
    {
        // Each range takes twice its size in bytes, before then after. With sizes 3 and 2, the
        // after halves start at 3 and 8.
        std::memcpy(to + r.offset, s.bytes.data() + at + (after ? (size_t)r.size : 0), (size_t)r.size);
        at += 2 * (size_t)r.size;
    }
}

juce::String EditHistory::undo(Project& live, juce::SpinLock& lock, std::atomic<int>& solo)
{
    if (open.take)
        return {};
    // Makes a still open press the last step, so it is what gets undone; later writes of that
    // press start a new step.
    commit();
    if (done.empty())
        return {};
    auto s = std::move(done.back());
    done.pop_back();
    apply(s, false, live, lock, solo);
    const auto name = s.name;
    // The step moves across whole, so held stays the same.
    undone.push_back(std::move(s));
    return name;
}

juce::String EditHistory::redo(Project& live, juce::SpinLock& lock, std::atomic<int>& solo)
{
    if (open.take)
        return {};
    // If this stores a step, undone is emptied and there is nothing left to redo.
    commit();
    if (undone.empty())
        return {};
    auto s = std::move(undone.back());
    undone.pop_back();
    apply(s, true, live, lock, solo);
    const auto name = s.name;
    done.push_back(std::move(s));
    return name;
}

void EditHistory::clear()
{
    open = Open{};
    dirty.reset();
    done.clear();
    undone.clear();
    held = 0;
}

size_t EditHistory::bytesHeld() const
{
    // The two projects are base and latest, allocated for the history's whole life; the dirty bits
    // are inside sizeof(*this).
    return sizeof(*this) + 2 * sizeof(Project) + held;
}

} // namespace tess
