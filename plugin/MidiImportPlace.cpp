#include "plugin/MidiImportPlace.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tess::midiplace
{

namespace
{
using midiread::Note;

// Speeds in the order they are tried: a track keeps the first unless a later one fits its notes
// clearly better (triplets on 1/8T, say).
constexpr int kRates[] = {3, 2, 4, 5, 1, 0};
constexpr double kRepeatTolerance = 0.15; // of a repeat's spacing

/** The step velocity whose repeats under a shape play the velocities v best (as playback rounds them),
    and the error left. */
std::pair<int, int> fitVelocity(const std::vector<int>& v, int shape)
{
    if (v.size() == 1)
        return {v[0], 0};
    const int r = (int)v.size();
    std::pair<int, int> best{v[0], INT_MAX};
    for (int vel = 1; vel <= 127; ++vel)
    {
        int err = 0;
        for (int k = 0; k < r; ++k)
            err += std::abs(juce::jlimit(1, 127, (int)std::nearbyint((float)vel * repeatShape(shape, k, r))) -
                            v[(size_t)k]);
        if (err < best.second || (err == best.second && std::abs(vel - v[0]) < std::abs(best.first - v[0])))
            best = {vel, err};
    }
    return best;
}

class Placer
{
public:
    Placer(const Lane& l, int rate, int length, const KeyScale& k, int baseNote)
        : lane(l), q(rateQ(rate)), len(length), key(k), base(baseNote)
    {
        p.track.rate = (uint8_t)rate;
        p.track.len = (uint8_t)length;
    }

    Placement run()
    {
        // Each step keeps the loudest of the notes that fall on it (the main hit of a flam).
        Group onStep[kSteps] = {};
        const auto& n = lane.notes;
        for (size_t i = 0; i < n.size();)
        {
            const auto g = groupAt(i);
            i += g.size;
            if (g.step < 0)
            {
                p.dropped += (int)g.size;
                continue;
            }
            auto& kept = onStep[g.step];
            if (kept.size > 0 && n[g.first].velocity <= n[kept.first].velocity)
            {
                p.dropped += (int)g.size;
                continue;
            }
            p.dropped += (int)kept.size;
            kept = g;
        }
        std::vector<Group> groups;
        for (const auto& g : onStep)
            if (g.size > 0)
                groups.push_back(g);
        std::sort(groups.begin(), groups.end(),
                  [](const Group& a, const Group& b) { return a.first < b.first; });
        for (size_t k = 0; k < groups.size(); ++k)
            write(groups[k], k + 1 < groups.size() ? &groups[k + 1] : nullptr);
        chooseShape(groups);
        return p;
    }

private:
    /** Notes that play as one step: one hit, or evenly spaced notes of one pitch as its repeats. */
    struct Group
    {
        size_t first = 0, size = 0;
        int step = -1, shift = 0; // step -1: outside the track
    };

    Group groupAt(size_t i) const
    {
        const auto& n = lane.notes;
        size_t within = 1;
        while (i + within < n.size() && within < (size_t)kMaxRepeats &&
               n[i + within].beat - n[i].beat < q * 0.98 && n[i + within].note == n[i].note)
            ++within;
        Group g{i, 1};
        for (size_t m = within; m >= 2 && g.size == 1; --m)
        {
            const double spacing = q / (double)m;
            bool even = true;
            for (size_t k = 1; k < m && even; ++k)
                even =
                    std::abs(n[i + k].beat - n[i].beat - (double)k * spacing) <= kRepeatTolerance * spacing;
            if (even)
                g.size = m;
        }
        const double x = n[i].beat / q;
        const int nearest = (int)std::floor(x + 0.5);
        g.shift = juce::jlimit(-50, 50, (int)std::lround((x - nearest) * 100.0));
        // A note pushed ahead of the loop's start goes on the first step, early: so it plays on every
        // pass but the first.
        const int j = nearest == len ? 0 : nearest;
        g.step = j >= 0 && j < len ? j : -1;
        return g;
    }

    void write(const Group& g, const Group* next)
    {
        const auto& n = lane.notes;
        auto& s = p.track.steps[g.step];
        s.on = 1;
        s.shift = (int8_t)g.shift;
        s.reps = (uint8_t)g.size;
        if (lane.key)
            s.pitch = (int8_t)key.degrees(base, n[g.first].note);
        s.length = (uint8_t)lengthPercent(g, next);
        const double x = n[g.first].beat / q;
        const double start = (std::floor(x + 0.5) + g.shift / 100.0) * q, spacing = q / (double)g.size;
        for (size_t k = 0; k < g.size; ++k)
            p.error +=
                std::abs(n[g.first + k].beat - start - (double)k * spacing) + std::abs(g.shift) * q / 100.0;
        p.hits += (int)g.size;
    }

    /** LENGTH of a group's first note (of one repeat when it repeats); a note the next one of its pitch
        cuts off ends there, as playback ends it. */
    int lengthPercent(const Group& g, const Group* next)
    {
        const auto& n = lane.notes;
        const auto& first = n[g.first];
        const double unit = q / (double)g.size;
        double dur = first.length < 0.0 ? unit * 0.5 : first.length;
        if (g.size == 1 && next != nullptr && n[next->first].note == first.note &&
            dur > n[next->first].beat - first.beat)
        {
            const double cut = n[next->first].beat - first.beat;
            if ((dur - cut) / unit >= 0.01)
                ++p.overlapped;
            dur = cut;
        }
        const double pct = dur / unit * 100.0;
        if (g.size == 1 && pct > 200.5)
            ++p.shortened;
        return juce::jlimit(5, g.size > 1 ? 100 : 200, (int)std::lround(pct)); // a repeat: its own share
    }

    /** The repeat shape, and each step's velocity, that give the repeats' velocities best. */
    void chooseShape(const std::vector<Group>& groups)
    {
        const auto velocities = [this](const Group& g)
        {
            std::vector<int> v;
            for (size_t k = 0; k < g.size; ++k)
                v.push_back(lane.notes[g.first + k].velocity);
            return v;
        };
        int bestShape = 0, bestErr = INT_MAX;
        for (int shape = 0; shape < 3; ++shape)
        {
            int err = 0;
            for (const auto& g : groups)
                if (g.size > 1)
                    err += fitVelocity(velocities(g), shape).second;
            if (err < bestErr)
                bestShape = shape, bestErr = err;
        }
        p.track.repShape = (uint8_t)bestShape;
        for (const auto& g : groups)
            p.track.steps[g.step].vel = (uint8_t)fitVelocity(velocities(g), bestShape).first;
    }

    const Lane& lane;
    double q;
    int len;
    const KeyScale& key;
    int base;
    Placement p;
};

} // namespace

int lengthFor(int rate, int bars, double barBeats)
{
    const double steps = bars * barBeats / rateQ(rate);
    const int whole = (int)std::lround(steps);
    return std::abs(steps - whole) < 1.0e-6 && whole >= 1 && whole <= kSteps ? whole : 0;
}

bool barsFit(int bars, double barBeats)
{
    return std::any_of(std::begin(kRates), std::end(kRates),
                       [&](int rate) { return lengthFor(rate, bars, barBeats) > 0; });
}

Placement bestPlacement(const Lane& lane, int bars, double barBeats, const KeyScale& key, int base)
{
    Placement best;
    bool any = false;
    const auto mean = [](const Placement& p) { return p.hits > 0 ? p.error / p.hits : 0.0; };
    for (const int rate : kRates)
    {
        const int len = lengthFor(rate, bars, barBeats);
        if (len == 0)
            continue;
        auto p = Placer(lane, rate, len, key, base).run();
        // Fewer notes left out wins, then fewer notes cut short (a held chord takes a slower speed).
        // Otherwise a later speed is taken only when the notes sit on its grid: nearer by half, and by
        // more than 2 % of a sixteenth (humanised notes are nearer a finer grid without belonging to it).
        const auto kept = [](const Placement& a) { return std::make_pair(a.dropped, a.shortened); };
        const bool better =
            !any || kept(p) < kept(best) ||
            (kept(p) == kept(best) && mean(p) < 0.5 * mean(best) && mean(p) < mean(best) - 0.02 * 0.25);
        if (better)
            best = p;
        any = true;
    }
    return best;
}

} // namespace tess::midiplace
