#include "plugin/SeqEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tess
{

double rateQ(int rate)
{
    static constexpr double q[] = {1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0};
    return q[juce::jlimit(0, 5, rate)];
}

int stepsPerBeat(int rate)
{
    static constexpr int q[] = {1, 2, 3, 4, 6, 8};
    return q[juce::jlimit(0, 5, rate)];
}

uint16_t scaleMask(int scale, uint16_t custom)
{
    static constexpr uint16_t m[] = {0xFFF, 0xAB5, 0x5AD, 0x6AD, 0x5AB, 0xAD5, 0x6B5,
                                     0x56B, 0x9AD, 0x295, 0x4A9, 0x4E9, 0x555};
    const uint16_t mask = scale == kCustomScale ? (uint16_t)(custom & 0xFFF) : m[juce::jlimit(0, 12, scale)];
    return mask == 0 ? (uint16_t)0xFFF : mask;
}

uint32_t hash(uint32_t j, uint32_t seed)
{
    uint32_t x = (j * 0x9E3779B1u) ^ ((j >> 2) + (j << 6) + seed);
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    return x;
}

int stepIndex(const Track& t, int trackIndex, int64_t j)
{
    const int64_t L = trackLen(t);
    j = juce::jmax<int64_t>(0, j);
    switch (t.dir)
    {
        case 1:
            return (int)(L - 1 - j % L);
        case 2:
        {
            const int64_t P = L >= 2 ? 2 * L - 2 : 1;
            const int64_t r = j % P;
            return (int)(r < L ? r : P - r);
        }
        case 3:
            return (int)(hash((uint32_t)j, (uint32_t)(7919 * trackIndex) + 0x7F4A7C26u) % (uint32_t)L);
        default:
            return (int)(j % L);
    }
}

static bool inScale(int n, int root, uint16_t mask)
{
    const int pc = ((n - root) % 12 + 12) % 12;
    return (mask >> pc) & 1;
}

int keyPitch(int base, int degrees, int root, uint16_t scaleBits)
{
    const uint16_t mask = (scaleBits & 0xFFF) == 0 ? (uint16_t)0xFFF : (uint16_t)(scaleBits & 0xFFF);
    int n = base;
    while (!inScale(n, root, mask))
        ++n;
    const int dir = degrees > 0 ? 1 : -1;
    for (int left = std::abs(degrees); left > 0;)
    {
        n += dir;
        if (inScale(n, root, mask))
            --left;
    }
    return juce::jlimit(0, 127, n);
}

int trackPitch(const Track& t, const Globals& g, int stepPitch)
{
    return t.key ? keyPitch(t.note + g.transpose, stepPitch, g.root, g.scaleBits)
                 : juce::jlimit(0, 127, t.note + stepPitch);
}

Engine::Engine()
{
    for (int i = 0; i < kTracks; ++i)
    {
        shownStep[(size_t)i] = -1;
        triggerCount[(size_t)i] = 0;
        lastStep[i] = -1;
    }
}

void Engine::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    prepareVoices();
    for (int i = 0; i < kTracks; ++i)
    {
        shownStep[(size_t)i] = -1;
        triggerCount[(size_t)i] = 0;
        lastStep[i] = -1;
    }
    releaseNoteOffs();
    wasPlaying = false;
    clock.prepare(sampleRate);
    setTempo(bpm);
}

void Engine::releaseNoteOffs()
{
    // Their times counted in the old block size and rate; the notes end as the next block starts.
    for (int k = 0; k < noteOffCount; ++k)
        noteOffs[k].time = 0;
}

void Engine::setTempo(double newBpm, double ramp)
{
    clock.setTempo(newBpm, ramp);
    bpm = clock.bpm();
    beatsPerSample = clock.beatsPerSample();
}

namespace
{
struct Swing
{
    int64_t offset = 0; // in ten-thousandths of a step
    float velocity = 1.0f;
};

Swing swingOf(const Globals& g, int rate, int64_t j)
{
    Swing s;
    if (!(g.swing > 0.0f) || (rate != 1 && rate != 3 && rate != 5))
        return s;
    // The feel's hundredths of a step at full swing, times the swing's percent.
    const double percent = (double)g.swing * 100.0;
    const auto at = [percent](int hundredths) { return (int64_t)std::llround(hundredths * percent); };
    const bool odd = (j & 1) != 0;
    const bool second = j % 4 == 2;
    switch (g.style)
    {
        case 1:
            s.offset = odd ? at(40) : 0;
            s.velocity = odd ? 1.0f - 0.25f * g.swing : 1.0f;
            break;
        case 2:
            s.offset = odd ? at(50) : (second ? at(12) : 0);
            break;
        case 3:
            s.offset = odd ? at(42) : (second ? at(-8) : 0);
            break;
        default:
            s.offset = odd ? at(50) : 0;
            break;
    }
    return s;
}

} // namespace

float repeatShape(int shape, int k, int r)
{
    if (r <= 1)
        return 1.0f;
    if (shape == 1)
        return 1.0f - 0.7f * (float)k / (float)r;
    if (shape == 2)
        return 0.3f + 0.7f * (float)(k + 1) / (float)r;
    return 1.0f;
}

namespace
{
bool chanceAllows(const Step& s, int i, int64_t j)
{
    return s.chance > 99 || hash((uint32_t)j, (uint32_t)i + 0x7F4A7C7Au) % 100 < s.chance;
}

/** A condition other than PRE and NOT PRE: it decides from the position alone. */
bool positionHolds(int c, const Track& t, const Globals& g, int64_t j)
{
    const int64_t len = trackLen(t);
    if (c >= 1 && c < cond::fill)
    {
        const auto r = conditionRatio(c);
        return (j / len) % r.b == r.a - 1;
    }
    switch (c)
    {
        case cond::fill:
            return g.fill;
        case cond::notFill:
            return !g.fill;
        case cond::first:
        case cond::notFirst:
        {
            // The first pass is the track's first len counters from the scene's start.
            const double d = rateQ(trackRate(t));
            const auto start = (int64_t)std::ceil(g.sceneStart / d - 1.0e-9);
            return (j >= start && j < start + len) == (c == cond::first);
        }
        default:
            return true;
    }
}

bool decides(const Step& s)
{
    const int c = stepCondition(s);
    return s.on && c != cond::always && c != cond::pre && c != cond::notPre;
}

/** A counter and the step index it plays, or counter -1 for none. */
struct Found
{
    int64_t counter = -1;
    int index = 0;
};

/** The oldest counter a look back from counter j reaches. Within one loop every step of forward and
    reverse comes round, within two every step of ping-pong's cycle (2 len - 2 counters), and "Random"
    looks no further than two. */
int64_t oldestLooked(const Track& t, int64_t j)
{
    const int64_t reach = t.dir == 2 || t.dir == 3 ? 2 * trackLen(t) : trackLen(t);
    return juce::jmax<int64_t>(0, j - reach);
}

/** Walks back from counter last (at step index `at`) to no further than oldest, the index following
    back(index) from step to step, to the first counter whose step decides by itself. */
template <typename Back> Found walkBack(const Track& t, int64_t last, int64_t oldest, int at, Back&& back)
{
    for (int64_t k = last; k >= oldest; --k, at = back(at))
        if (decides(t.steps[at]))
            return {k, at};
    return {};
}

/** The most recent counter before j (which plays step index `at`) whose step decides by itself, as far
    back as oldestLooked. The walks step the index along from j's own instead of dividing. */
Found previousDeciding(const Track& t, int i, int64_t j, int at)
{
    const int len = trackLen(t);
    const int64_t last = j - 1, oldest = oldestLooked(t, j);
    if (last < 0)
        return {};
    switch (t.dir)
    {
        case 1:
        {
            const auto back = [len](int k) { return k == len - 1 ? 0 : k + 1; };
            return walkBack(t, last, oldest, back(at), back);
        }
        case 2:
        {
            // r runs back through the cycle of 2 len - 2 counters; the step at r is r, or its mirror.
            const int p = len >= 2 ? 2 * len - 2 : 1;
            int r = (int)(last % p);
            for (int64_t k = last; k >= oldest; --k, r = r == 0 ? p - 1 : r - 1)
                if (decides(t.steps[r < len ? r : p - r]))
                    return {k, r < len ? r : p - r};
            return {};
        }
        case 3:
            for (int64_t k = last; k >= oldest; --k)
                if (const int index = stepIndex(t, i, k); decides(t.steps[index]))
                    return {k, index};
            return {};
        default:
        {
            const auto back = [len](int k) { return k == 0 ? len - 1 : k - 1; };
            return walkBack(t, last, oldest, back(at), back);
        }
    }
}

/** previousDeciding through lookBack, for a counter it holds no answer for. The walk back stops at the
    first counter k + 1 it remembers the answer for: counters k + 1 ... j - 1 are then known not to decide,
    and that answer covers the rest. */
__attribute__((noinline)) Found lookFurther(LookBack& m, const Track& t, int i, int64_t j)
{
    if (!m.checked)
    {
        // Once a piece: the answers hold while the steps are the ones the hit search copied with them.
        const auto& k = *m.kept;
        m.checked = true;
        m.same = k.valid && k.len == t.len && k.dir == t.dir &&
                 std::memcmp(k.steps, t.steps, sizeof(Step) * (size_t)trackLen(t)) == 0;
        if (!m.same)
            m.forget();
        if (const auto& answer = m.answers[(uint64_t)j % LookBack::kAnswers]; answer.asked == j)
            return {answer.counter, answer.index};
    }
    m.empty = false;
    const int64_t oldest = oldestLooked(t, j);
    Found found;
    for (int64_t k = j - 1; k >= oldest; --k)
    {
        if (const auto& known = m.answers[(uint64_t)(k + 1) % LookBack::kAnswers]; known.asked == k + 1)
        {
            if (known.counter >= oldest)
                found = {known.counter, known.index};
            break;
        }
        if (const int index = stepIndex(t, i, k); decides(t.steps[index]))
        {
            found = {k, index};
            break;
        }
    }
    m.answers[(uint64_t)j % LookBack::kAnswers] = {j, found.counter, found.index};
    return found;
}

/** previousDeciding through lookBack: a counter asked about again is answered at once. */
inline Found recall(LookBack& m, const Track& t, int i, int64_t j)
{
    if (const auto& answer = m.answers[(uint64_t)j % LookBack::kAnswers]; m.checked && answer.asked == j)
        return {answer.counter, answer.index};
    return lookFurther(m, t, i, j);
}

/** PRE's question for counter j: did the most recent earlier counter whose step is on with a deciding
    condition play? None found counts as not played. */
bool previousPlayed(const Track& t, int i, const Globals& g, int64_t j, int at, LookBack* lookBack)
{
    const auto found = lookBack != nullptr ? recall(*lookBack, t, i, j) : previousDeciding(t, i, j, at);
    if (found.counter < 0)
        return false;
    const Step& s = t.steps[found.index];
    return positionHolds(stepCondition(s), t, g, found.counter) && chanceAllows(s, i, found.counter);
}

/** stepPlays for counter j, which plays step index `at`. */
bool plays(const Track& t, int i, const Globals& g, int64_t j, int at, LookBack* lookBack)
{
    const Step& s = t.steps[at];
    if (!s.on || !chanceAllows(s, i, j))
        return false;
    switch (const int c = stepCondition(s))
    {
        case cond::always:
            return true;
        case cond::fill:
            return g.fill;
        case cond::notFill:
            return !g.fill;
        case cond::pre:
        case cond::notPre:
            return previousPlayed(t, i, g, j, at, lookBack) == (c == cond::pre);
        default:
            return positionHolds(c, t, g, j);
    }
}
} // namespace

bool stepPlays(const Track& t, int i, const Globals& g, int64_t j)
{
    return plays(t, i, g, j, stepIndex(t, i, j), nullptr);
}

bool stepPlays(const Track& t, int i, const Globals& g, int64_t j, LookBack& lookBack)
{
    return plays(t, i, g, j, stepIndex(t, i, j), &lookBack);
}

CounterRange counterRange(const Track& t, int64_t from, int64_t to)
{
    // Two counters either side: a stored shift can reach +-1.28 steps (the editor keeps +-0.5),
    // and with swing and repeats a hit may land up to 2.8 steps after its counter's start.
    const int64_t step = kGridPerBeat / stepsPerBeat(trackRate(t));
    const auto floorDiv = [step](int64_t x) { return x >= 0 ? x / step : -((-x + step - 1) / step); };
    return {juce::jmax<int64_t>(0, floorDiv(from) - 2), floorDiv(to) + 2};
}

int counterHits(const Track& t, int i, const Globals& g, int64_t j, int64_t from, int64_t to,
                StepHit (&out)[kMaxRepeats], LookBack* lookBack)
{
    const int at = stepIndex(t, i, j);
    const Step& s = t.steps[at];
    if (!s.on)
        return 0;
    // Most counters of a window have no hit in the stretch: drop them before the chance, pitch and
    // length work. Repeat times rise with k, so the first and last bound them all. Positions are whole
    // grid units (a step divides by 100 for the shift, 10000 for the swing, and by every repeat count).
    const int rate = trackRate(t);
    const int64_t step = kGridPerBeat / stepsPerBeat(rate);
    const Swing sw = swingOf(g, rate, j);
    const int64_t t0 = juce::jmax<int64_t>(0, j * step + sw.offset * (step / 10000) + s.shift * (step / 100));
    const int r = stepReps(s);
    const int64_t spacing = step / r;
    if (t0 >= to || t0 + (r - 1) * spacing < from)
        return 0;
    if (!plays(t, i, g, j, at, lookBack))
        return 0;

    const int note = trackPitch(t, g, s.pitch);
    const double d = rateQ(rate);
    const double beats = r == 1 ? d * s.length / 100.0 : (d / r) * juce::jmin((int)s.length, 100) / 100.0;
    const int64_t span = juce::jmax(
        kGridPerBeat / 100, r == 1 ? step / 100 * s.length : spacing / 100 * juce::jmin((int)s.length, 100));
    int n = 0;
    for (int k = 0; k < r; ++k)
    {
        const int64_t tk = t0 + k * spacing;
        if (tk < from || tk >= to)
            continue;
        const float v = (float)s.vel * g.levels[i] * sw.velocity * repeatShape(t.repShape, k, r);
        const int velocity = juce::jlimit(1, 127, (int)std::nearbyint(v));
        out[n++] = {tk, span, juce::jmax(0.01, beats), note, velocity, trackChan(t)};
    }
    return n;
}

void LookBack::forget()
{
    if (empty)
        return;
    for (auto& a : answers)
        a.asked = -1;
    empty = true;
}

bool NextHit::same(const Track& t, const Globals& g, int skipped) const
{
    const int L = trackLen(t);
    return valid && t.len == len && t.rate == rate && t.dir == dir && skipped == skip && g.swing == swing &&
           g.style == style && g.fill == fill && g.sceneStart == sceneStart &&
           std::memcmp(t.steps, steps, sizeof(Step) * (size_t)L) == 0;
}

bool NextHit::quiet(const Track& t, const Globals& g, int skipped, int64_t from, int64_t to) const
{
    return from >= quietFrom && to <= quietTo && same(t, g, skipped);
}

void NextHit::find(const Track& t, int i, const Globals& g, int skipped, int64_t from, LookBack* lookBack)
{
    // A counter's hits start no earlier than two steps before it (a shift of -1.28 steps, a swing of
    // -0.08), so once the counters pass the earliest hit found, none can come before it.
    constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
    constexpr int kLookAhead = 2 * kSteps; // counters searched; the quiet stretch ends where they do
    const int64_t step = kGridPerBeat / stepsPerBeat(trackRate(t));
    const int64_t first = counterRange(t, from, from).first;
    int64_t best = kNever;
    int64_t j = first;
    for (; j < first + kLookAhead && (j - 2) * step < best; ++j)
    {
        if (j == skipped)
            continue;
        StepHit hits[kMaxRepeats];
        if (counterHits(t, i, g, j, from, kNever, hits, lookBack) > 0)
            best = juce::jmin(best, hits[0].at);
    }
    quietFrom = from;
    quietTo = juce::jmin(best, (j - 2) * step);
    valid = true;
    const int L = trackLen(t);
    if (lookBack != nullptr && !lookBack->checked)
        lookBack->forget(); // nothing looked back this piece: the steps copied now may differ from its own
    if (lookBack == nullptr || !lookBack->same)
        std::copy(t.steps, t.steps + L, steps);
    len = t.len;
    rate = t.rate;
    dir = t.dir;
    skip = skipped;
    swing = g.swing;
    style = g.style;
    fill = g.fill;
    sceneStart = g.sceneStart;
}

void Engine::emitRange(const Pattern& p, const Globals& g, int from, int to, bool sound)
{
    // Hits are played in time order, so a retrigger only ever cuts a note that has already
    // started, as it would in one-sample blocks: a later counter shifted early or a track
    // sharing a note can otherwise sound before hits listed ahead of it. The stretch is taken in
    // pieces of under an eighth of a beat to keep the hit list small and fixed; each hit belongs
    // to the piece holding its nearest sample (the clock's lines split the grid exactly there).
    const double fastest = juce::jmax(clock.beatsPerSampleAt(0.0), clock.beatsPerSampleAt(numSamples));
    const int piece = juce::jmax(1, (int)(0.9 / (8.0 * fastest)) - 2);
    int64_t lo = clock.lineAt(from);
    for (int a = from; a < to;)
    {
        int b = juce::jmin(to, a + piece);
        int64_t hi = clock.lineAt(b);
        int last = b - 1;
        if (hi - lo > kPieceGrid)
        {
            // Only hits the count skipped when it moved on to the host's position make a piece this
            // long: they all go out at its first sample, an eighth of a beat of them at a time.
            hi = lo + kPieceGrid;
            b = last = a;
        }
        hitCount = 0;
        const auto collect = [this, a, last](int track, const StepHit& h)
        {
            if (hitCount == kMaxHits)
                return; // (cannot fill: a piece spans at most 6 counters of 8 hits a track)
            const int at = (int)juce::jlimit<int64_t>(a, last, clock.sampleOf(h.at));
            hits[hitCount] = {at, hitCount, track, h.note, h.velocity, h.channel, h.length / beatsPerSample};
            ++hitCount;
        };
        // As forEachHit, but a track is searched only where a hit of it can start: most pieces of a
        // block hold none of a track's hits, and finding that costs a look at every counter near them.
        for (int i = 0; i < kTracks; ++i)
        {
            const auto& t = p.tracks[i];
            auto& next = nextHits[i];
            if (g.off[i] || next.quiet(t, g, lastStep[i], lo, hi))
                continue;
            auto& look = lookBacks[i];
            look.recheck(next); // the steps may have been edited, or a scene come in, since the last piece
            forEachTrackHit(t, i, g, lo, hi, lastStep[i], collect, &look);
            next.find(t, i, g, lastStep[i], hi, &look);
        }
        // Hits at the same sample keep the pattern's order: track, counter, repeat.
        std::sort(hits, hits + hitCount,
                  [](const Hit& x, const Hit& y)
                  { return x.offset != y.offset ? x.offset < y.offset : x.order < y.order; });
        for (int k = 0; k < hitCount; ++k)
        {
            const auto& h = hits[k];
            noteOn(h.offset, h.track, h.note, h.velocity, h.channel, h.lengthSamples, sound);
        }
        lo = hi;
        a = b;
    }
}

void Engine::noteOn(int offset, int track, int note, int velocity, int channel, double lengthSamples,
                    bool sound)
{
    const int o = juce::jmax(0, juce::jmin(offset, numSamples - 1));
    const int nibble = midiChannel(channel);
    const int data = note & 0x7F;
    track = juce::jlimit(0, kTracks - 1, track);

    if (midiOut != nullptr)
    {
        // Everything due by now has ended, at its own sample and ahead of this note-on; a retrigger
        // then cuts the same note still sounding at the new note-on.
        sendDueNoteOffs(o);
        int kept = 0;
        for (int k = 0; k < noteOffCount; ++k)
        {
            const auto off = noteOffs[k];
            if (off.note == data && off.chan == (uint8_t)channel)
                sendNoteOff(o, off.note, off.chan);
            else
                noteOffs[kept++] = off;
        }
        noteOffCount = kept;

        midiOut->addEvent(
            juce::MidiMessage::noteOn(nibble, data, (juce::uint8)juce::jlimit(1, 127, velocity)), o);

        const double len = std::isfinite(lengthSamples) ? juce::jlimit(1.0, 1.0e9, lengthSamples) : 1.0;
        const int e = o + juce::jmax(1, (int)len);
        if (noteOffCount >= kMaxNoteOffs)
            sendNoteOff(juce::jmin(e, numSamples - 1), data, (uint8_t)channel);
        else
            noteOffs[noteOffCount++] = {e, (uint8_t)data, (uint8_t)channel};
    }

    triggerCount[(size_t)track].fetch_add(1);

    if (sound && pattern != nullptr)
        startVoice(track, note, velocity, o, lengthSamples);
}

void Engine::sendNoteOff(int sample, int note, int chan)
{
    if (midiOut != nullptr)
        midiOut->addEvent(juce::MidiMessage::noteOff(midiChannel(chan), note & 0x7F, (juce::uint8)0), sample);
}

void Engine::sendDueNoteOffs(int upTo)
{
    int kept = 0;
    for (int k = 0; k < noteOffCount; ++k)
    {
        const auto off = noteOffs[k];
        if (off.time <= upTo)
            sendNoteOff(juce::jmax(off.time, 0), off.note, off.chan);
        else
            noteOffs[kept++] = off;
    }
    noteOffCount = kept;
}

void Engine::flushNoteOffs(int sample)
{
    sendDueNoteOffs(sample - 1);
    for (int k = 0; k < noteOffCount; ++k)
        sendNoteOff(sample, noteOffs[k].note, noteOffs[k].chan);
    noteOffCount = 0;
}

void Engine::endNotes(juce::MidiBuffer& out)
{
    auto* const was = midiOut;
    midiOut = &out;
    flushNoteOffs();
    midiOut = was;
}

void Engine::handleDueNoteOffs(int n)
{
    sendDueNoteOffs(n - 1);
    for (int k = 0; k < noteOffCount; ++k)
        noteOffs[k].time -= n;
}

} // namespace tess
