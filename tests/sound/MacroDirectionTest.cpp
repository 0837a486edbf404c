// Every macro of every instrument moves its sound the way its name says: a note with the macro at the
// bottom of its control against the same note with it at the top, by a measure a listener would use
// for that name (brighter, longer, noisier, more sub...).

#include "sound/WavetableModel.h"
#include "support/AudioProbe.h"
#include "support/Spectrum.h"
#include "support/Tables.h"

#include <gtest/gtest.h>

#include <cmath>

using dk::instrument;

namespace
{
constexpr double kRate = 48000.0;

enum class Kind
{
    centre,     // power-weighted mean frequency: brighter or darker
    highShare,  // share of the energy above hz: brighter where what is added sits low in the spectrum
    pitch,      // the pitch heard between 0.6 and 1.8 times the instrument's pitch
    decay,      // time to fall by 60 dB
    flatness,   // spectral flatness: noisier or purer
    onset,      // peak of the first 3 ms: a harder click
    lowShare,   // share of the energy below hz
    subShare,   // share of the energy within 10 % of half the instrument's pitch
    subPitch,   // the pitch heard near half the instrument's pitch
    width,      // spread of the energy within 8 % of the instrument's pitch: detuned voices
    peaks,      // spectral peaks within 30 dB of the strongest, 100 Hz to 4 kHz: more notes
    level,      // RMS
    timeCentre, // energy-weighted mean time: spread out later
    changes,    // the sound differs, band by band (a position, a strike point: no one direction)
};

struct Probe
{
    Kind kind;
    int sign; // +1: the measure grows with the macro; -1: it falls
    double from = 0.0, to = 0.3, hz = 0.0;
};

Probe brighter(double from, double to)
{
    return {Kind::centre, +1, from, to};
}
Probe moreHigh(double hz, double from, double to)
{
    return {Kind::highShare, +1, from, to, hz};
}
Probe higher(double from, double to)
{
    return {Kind::pitch, +1, from, to};
}
Probe darker(double from, double to)
{
    return {Kind::centre, -1, from, to};
}
Probe longer()
{
    return {Kind::decay, +1};
}
Probe noisier(double from, double to)
{
    return {Kind::flatness, +1, from, to};
}
Probe purer(double from, double to)
{
    return {Kind::flatness, -1, from, to};
}
Probe clickier()
{
    return {Kind::onset, +1};
}
Probe moreLow(double hz, double from, double to)
{
    return {Kind::lowShare, +1, from, to, hz};
}
Probe moreSub()
{
    return {Kind::subShare, +1, 0.05, 0.3};
}
Probe sharperSub()
{
    return {Kind::subPitch, +1, 0.05, 0.3};
}
Probe wider()
{
    return {Kind::width, +1, 0.05, 0.3};
}
Probe fuller()
{
    return {Kind::peaks, +1, 0.05, 0.3};
}
Probe louder(double from = 0.0, double to = 0.3)
{
    return {Kind::level, +1, from, to};
}
Probe later(double from, double to)
{
    return {Kind::timeCentre, +1, from, to};
}
Probe changes(double from = 0.0, double to = 0.3)
{
    return {Kind::changes, 0, from, to};
}

struct Row
{
    int instrument;
    Probe macro[3];
};

// clang-format off
const Row kRows[] = {
    {0, {brighter(0, .02), brighter(0, .03), brighter(.01, .06)}},      // Kick Analog: PUNCH TONE SWEEP
    {1, {brighter(0, .02), longer(), brighter(.01, .06)}},              // Kick Boom: PUNCH BOOM SWEEP
    {2, {brighter(0, .02), louder(.03, .3), brighter(.01, .06)}},       // Kick Punch: ATTACK DRIVE SWEEP
    {3, {brighter(0, .15), brighter(0, .15), moreLow(1000, .05, .3)}},  // Snare Analog: SNAPPY TONE BODY
    {4, {brighter(0, .15), brighter(0, .15), moreLow(1000, .05, .3)}},  // Snare Crisp: SNAPPY TONE BODY
    {5, {later(0, .1), brighter(0, .2), longer()}},                     // Clap Analog: SPREAD TONE TAIL
    {6, {noisier(0, .05), brighter(0, .05), brighter(0, .05)}},         // Hat Analog: NOISE TONE COLOR
    {7, {noisier(0, .3), brighter(0, .3), brighter(0, .3)}},            // Cymbal Analog: NOISE TONE COLOR
    {8, {brighter(0, .02), brighter(0, .1), brighter(.01, .08)}},       // Tom Analog: BEND NOISE SWEEP
    {9, {clickier(), brighter(0, .03), longer()}},                      // Rim Analog: CLICK TONE RING
    {10, {brighter(0, .2), darker(0, .2), brighter(0, .2)}},            // Cowbell: DETUNE WIDTH BITE
    {11, {darker(.05, .3), moreSub(), sharperSub()}},                   // Bass Analog: SHAPE SUB DETUNE
    {12, {brighter(0, .1), changes(0, .02), brighter(.01, .06)}},            // Kick FM: FM RATIO SWEEP
    {13, {brighter(0, .1), changes(), brighter(0, .15)}},               // Snare FM: FM RATIO SNAPPY
    {14, {brighter(0, .03), brighter(.02, .15), brighter(0, .1)}},      // Zap: ZAP TIME FM
    {15, {brighter(0, .1), changes(), brighter(0, .1)}},                // Metal Hit: FM RATIO METAL
    {16, {brighter(0, .1), brighter(0, .1), brighter(0, .02)}},         // Perc Hybrid: DIGITAL RATIO BEND
    {17, {brighter(0, .02), brighter(0, .2), brighter(.01, .06)}},      // VA Kick: PUNCH DRIVE SWEEP
    {18, {brighter(0, .1), brighter(0, .1), moreLow(1000, .03, .2)}},   // VA Snare: SNAPPY TONE BODY
    {19, {later(0, .1), brighter(0, .2), longer()}},                    // VA Clap: SPREAD TONE TAIL
    {20, {changes(), brighter(0, .05), brighter(0, .05)}},              // VA Hat: DIGITAL TONE COLOR
    {21, {fuller(), wider(), moreHigh(330, .05, .3)}},                  // Chords: CHORD DETUNE BRIGHT
    {22, {wider(), moreSub(), brighter(.05, .3)}},                      // VA Bass: DETUNE SUB DRIVE
    {23, {brighter(0, .1), purer(0, .5), darker(.05, .6)}},             // Noise Sweep: SWEEP RESO TIME
    {24, {changes(), changes(0, .05), brighter(.005, .05)}},           // WT Kick: POSITION MORPH SWEEP
    {25, {changes(), changes(), brighter(0, .1)}},                      // WT Perc: POSITION MORPH FOLD
    {26, {changes(), changes(), noisier(0, .1)}},                       // HH Glitch: POSITION GLITCH NOISE
    {27, {changes(), changes(), wider()}},                              // WT Bass: POSITION MORPH DETUNE
    {28, {changes(), changes(), wider()}},                              // WT Stab: POSITION MORPH DETUNE
    {29, {changes(), changes(), brighter(.05, .5)}},                    // WT Drone: POSITION MORPH PHASE
    {30, {brighter(0, .1), brighter(0, .1), brighter(.01, .06)}},       // FM Kick: FM RATIO SWEEP
    {31, {brighter(0, .1), brighter(0, .1), noisier(0, .1)}},           // FM Snare: FM RATIO SNAPPY
    {32, {brighter(0, .1), brighter(0, .1), brighter(0, .03)}},         // FM Tom: FM RATIO BEND
    {33, {brighter(0, .05), brighter(0, .05), changes()}},              // FM Hat: FM RATIO FEEDBACK
    {34, {brighter(0, .3), brighter(0, .3), noisier(0, .3)}},           // FM Cymbal: FM RATIO FEEDBACK
    {35, {brighter(0, .3), brighter(0, .3), noisier(0, .3)}},           // FM Bell: FM RATIO FEEDBACK
    {36, {brighter(.05, .3), brighter(.05, .3), brighter(.05, .3)}},    // FM Bass: FM RATIO FEEDBACK
    {37, {brighter(0, .05), brighter(0, .05), brighter(0, .05)}},       // FM Clave: FM RATIO FEEDBACK
    {38, {darker(.05, .3), changes(), brighter(0, .03)}},               // Drum Modal: MATERIAL STRIKE TENSION
    {39, {darker(.05, .3), changes(), noisier(0, .1)}},                 // Snare Modal: MATERIAL STRIKE WIRES
    {40, {darker(.05, .3), changes(), brighter(0, .02)}},               // Marimba: MATERIAL STRIKE MALLET
    {41, {darker(.05, .5), changes(), brighter(0, .03)}},               // Plate: MATERIAL STRIKE INHARM
    {42, {darker(.05, .5), changes(), changes()}},                      // Bell Modal: MATERIAL STRIKE INHARM
    {43, {darker(.05, .5), brighter(0, .03), higher(0, .06)}},           // Pluck: DAMPING PICK BEND
    {44, {darker(.05, .4), later(0, .15), higher(0, .03)}},             // Tube: DAMPING BREATH BEND
    {45, {louder(), brighter(0, .1), brighter(0, .1)}},                 // Shaker: DENSITY TONE SIZE
};
// clang-format on

std::vector<float> note(int index, int macro, float control)
{
    const auto& inst = instrument(index);
    const bool held = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
    dk::Shaping shaping;
    shaping.macro[macro] = control;
    testing_support::VoiceRig rig(index, kRate, held ? 0.3f : 0.0f, 5, 1.0f, shaping);
    return rig.take((int)(3.0 * kRate));
}

/** The power spectrum of x over [from, to) seconds, and its bin width. */
testing_support::Spectrum spectrumOf(const std::vector<float>& x, double from, double to)
{
    return testing_support::analyse(x, (int)(from * kRate), std::max(64, (int)((to - from) * kRate)), kRate);
}

double centre(const testing_support::Spectrum& s, double lo, double hi)
{
    double e = 0.0, m = 0.0;
    for (size_t k = 0; k < s.mag.size(); ++k)
    {
        const double hz = (double)k * s.binHz, p = (double)s.mag[k] * s.mag[k];
        if (hz >= lo && hz <= hi)
        {
            e += p;
            m += p * hz;
        }
    }
    return e > 0.0 ? m / e : 0.0;
}

double share(const testing_support::Spectrum& s, double lo, double hi)
{
    double part = 0.0, all = 1e-30;
    for (size_t k = 1; k < s.mag.size(); ++k)
    {
        const double hz = (double)k * s.binHz, p = (double)s.mag[k] * s.mag[k];
        all += p;
        if (hz >= lo && hz <= hi)
            part += p;
    }
    return part / all;
}

double measure(const Probe& probe, const std::vector<float>& x, float baseHz)
{
    switch (probe.kind)
    {
        case Kind::centre:
            return centre(spectrumOf(x, probe.from, probe.to), 20.0, 20000.0);
        case Kind::highShare:
            return share(spectrumOf(x, probe.from, probe.to), probe.hz, 24000.0);
        case Kind::pitch:
            return testing_support::peakHz(spectrumOf(x, probe.from, probe.to), 0.6 * baseHz, 1.8 * baseHz);
        case Kind::decay:
            return testing_support::decay60(x, kRate);
        case Kind::flatness:
        {
            const auto s = spectrumOf(x, probe.from, probe.to);
            double logSum = 0.0, sum = 0.0;
            int n = 0;
            for (size_t k = 0; k < s.mag.size(); ++k)
                if (const double hz = (double)k * s.binHz; hz >= 200.0 && hz <= 16000.0)
                {
                    const double p = (double)s.mag[k] * s.mag[k] + 1e-24;
                    logSum += std::log(p);
                    sum += p;
                    ++n;
                }
            return std::exp(logSum / n) / (sum / n);
        }
        case Kind::onset:
            return testing_support::peakAbs(x, 0, (int)(0.003 * kRate));
        case Kind::lowShare:
            return share(spectrumOf(x, probe.from, probe.to), 20.0, probe.hz);
        case Kind::subShare:
            return share(spectrumOf(x, probe.from, probe.to), 0.45 * baseHz, 0.55 * baseHz);
        case Kind::subPitch:
            return testing_support::peakHz(spectrumOf(x, probe.from, probe.to), 0.47 * baseHz, 0.53 * baseHz);
        case Kind::width:
        {
            const auto s = spectrumOf(x, probe.from, probe.to);
            const double c = centre(s, 0.92 * baseHz, 1.08 * baseHz);
            double e = 0.0, m = 0.0;
            for (size_t k = 0; k < s.mag.size(); ++k)
                if (const double hz = (double)k * s.binHz; hz >= 0.92 * baseHz && hz <= 1.08 * baseHz)
                {
                    const double p = (double)s.mag[k] * s.mag[k];
                    e += p;
                    m += p * (hz - c) * (hz - c);
                }
            return std::sqrt(m / e);
        }
        case Kind::peaks:
        {
            const auto s = spectrumOf(x, probe.from, probe.to);
            const int lo = (int)(100.0 / s.binHz), hi = (int)(4000.0 / s.binHz);
            const float top = *std::max_element(s.mag.begin() + lo, s.mag.begin() + hi);
            int count = 0;
            for (int k = lo; k < hi; ++k)
                count += s.mag[(size_t)k] > top * 0.0316f && s.mag[(size_t)k] > s.mag[(size_t)k - 1] &&
                                 s.mag[(size_t)k] >= s.mag[(size_t)k + 1]
                             ? 1
                             : 0;
            return count;
        }
        case Kind::level:
            return testing_support::rms(x, (int)(probe.from * kRate), (int)((probe.to - probe.from) * kRate));
        case Kind::timeCentre:
        {
            double e = 0.0, m = 0.0;
            for (int i = (int)(probe.from * kRate); i < (int)(probe.to * kRate); ++i)
            {
                const double p = (double)x[(size_t)i] * x[(size_t)i];
                e += p;
                m += p * i / kRate;
            }
            return m / e;
        }
        case Kind::changes:
            break;
    }
    return 0.0;
}

/** The largest difference in dB of the two sounds' shares of their energy in the third-octave bands from
    50 Hz to 16 kHz that hold at least a thousandth of it. */
double bandDifference(const std::vector<float>& a, const std::vector<float>& b, const Probe& probe)
{
    const auto sa = spectrumOf(a, probe.from, probe.to), sb = spectrumOf(b, probe.from, probe.to);
    double most = 0.0;
    for (double lo = 50.0; lo < 16000.0; lo *= std::exp2(1.0 / 3.0))
    {
        const double hi = lo * std::exp2(1.0 / 3.0), x = share(sa, lo, hi), y = share(sb, lo, hi);
        if (std::max(x, y) > 1e-3)
            most = std::max(most, std::abs(10.0 * std::log10((x + 1e-12) / (y + 1e-12))));
    }
    return most;
}
} // namespace

TEST(MacroDirection, EveryMacroMovesItsSoundTheWayItsNameSays)
{
    const kv::WavetableBank::Handle bank;
    for (const auto& row : kRows)
        if (const int table = dk::wavetable::tableOf(instrument(row.instrument)); table >= 0)
        {
            kv::WavetableBank::request(table);
            ASSERT_TRUE(testing_support::waitForTable(table));
        }
    int covered = 0;
    for (const auto& row : kRows)
        for (int k = 0; k < 3; ++k)
        {
            const auto& inst = instrument(row.instrument);
            const auto& probe = row.macro[k];
            SCOPED_TRACE(testing::Message() << inst.name << " " << inst.macros[k].name);
            const auto low = note(row.instrument, k, 0.0f), high = note(row.instrument, k, 1.0f);
            ++covered;
            if (probe.kind == Kind::changes)
            {
                EXPECT_GT(bandDifference(low, high, probe), 1.0);
                continue;
            }
            const double a = measure(probe, low, inst.baseHz), b = measure(probe, high, inst.baseHz);
            EXPECT_GT(probe.sign * (b - a), 0.0) << "at the bottom " << a << ", at the top " << b;
        }
    EXPECT_EQ(covered, 46 * 3) << "every macro of every instrument that sounds";
}
