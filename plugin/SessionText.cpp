/*
 * Turns a session text into a project, a list of parameter values and a chain. readSessionText
 * feeds the lines in order to a Reader, which tries each one first as a session statement and then
 * as a lane of step values for the row last opened. Rows go into the current pattern until a scene
 * line copies that pattern into a slot; later changes go to the slot. The first error stops the
 * reading, and its reason travels up through why. finish must run after the last line, because it
 * closes the last row and checks what depends on the whole text.
 */
#include "plugin/SessionText.h"
#include "plugin/Chain.h"
#include "plugin/ParamIds.h"
#include "plugin/SeqEngine.h"
#include "sound/DrumVoice.h"

namespace tess
{

namespace
{
// The velocities a steps line writes for X and o; a plain x takes the default velocity of Step.
constexpr int kAccent = 120, kGhost = 64;

/** A list entry by name, any case; -1 when none matches. */
int indexIn(const juce::StringArray& list, const juce::String& name)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].equalsIgnoreCase(name.trim()))
            return i;
    return -1;
}

/** A pitch class from a note name without octave: C, C#, Db ... B; -1 when it is none. */
int pitchClass(const juce::String& name)
{
    // Each letter sits at its semitone above C and the spaces stand for the sharps, so the offset
    // of the match is the pitch class: D is 2, F is 5, B is 11.
    static const char* const letters = "C D EF G A B";
    if (name.isEmpty())
        return -1;
    const auto* at = std::strchr(letters, juce::CharacterFunctions::toUpperCase(name[0]));
    if (at == nullptr || *at == ' ')
        return -1;
    int pc = (int)(at - letters);
    const auto accidentals = name.substring(1);
    if (accidentals == "#")
        ++pc;
    else if (accidentals == "b")
        --pc;
    else if (accidentals.isNotEmpty())
        return -1;
    // Adding 12 before the modulo keeps Cb from going negative: 0 - 1 becomes 11. B# wraps the
    // other way, from 12 to 0.
    return (pc + 12) % 12;
}

/** The line up to its comment: a "#" at its start or after a space (a sharp follows its note). */
juce::String withoutComment(const juce::String& line)
{
    // In "key F# Minor # dark" the first # follows an F and stays, while the second follows a
    // space and cuts the line there.
    for (int i = 0; i < line.length(); ++i)
        if (line[i] == '#' && (i == 0 || juce::CharacterFunctions::isWhitespace(line[i - 1])))
            return line.substring(0, i);
    return line;
}

// Reads a whole number from lo to hi. On a range failure out has already been overwritten, so
// callers may use it only after true.
bool wholeNumber(const juce::String& t, int lo, int hi, int& out)
{
    const auto s = t.trim();
    const auto digits = s.startsWithChar('-') || s.startsWithChar('+') ? s.substring(1) : s;
    // At most six digits, so the conversion to int cannot overflow before the range is checked.
    if (digits.isEmpty() || digits.length() > 6 || !digits.containsOnly("0123456789"))
        return false;
    out = s.getIntValue();
    return out >= lo && out <= hi;
}

// Reads a decimal number from lo to hi. The permitted characters rule out exponents and words such
// as nan or inf; as with wholeNumber, out counts only after true.
bool number(const juce::String& t, double lo, double hi, double& out)
{
    const auto s = t.trim();
    if (s.isEmpty() || !s.containsOnly("-+0123456789.") || s.length() > 12)
        return false;
    out = s.getDoubleValue();
    return out >= lo && out <= hi;
}

/** A macro of an instrument by its name (PUNCH) or as macro1 ... macro3; -1 when it has none of that. */
int macroIndex(int sound, const juce::String& word)
{
    for (int m = 0; m < 3; ++m)
        if (word.equalsIgnoreCase("macro" + juce::String(m + 1)) ||
            (sound >= 0 && word != "-" && word.equalsIgnoreCase(dk::instrument(sound).macros[m].name)))
            return m;
    return -1;
}

int instrumentNamed(const juce::String& name)
{
    for (int i = 0; i < dk::kNumInstruments; ++i)
        if (name.equalsIgnoreCase(dk::instrument(i).name))
            return i;
    return -1;
}

// Holds the place in the text between lines: pattern is where rows are written, row is the one
// that lane lines change, and inScene tells whether a scene line has been seen. It keeps pointers
// into the project of the spec, so that project must not be replaced while the Reader lives.
class Reader
{
public:
    explicit Reader(SessionSpec& spec) : out(spec), pattern(&spec.project->current)
    {
        // Rows that get no track line keep what this sets; a track line resets its own row first.
        applyDefaultSounds(out.project->current);
    }

    // Reads one line and returns false on the first that fails. Blank and comment-only lines
    // succeed without changing anything.
    bool line(int number, const juce::String& raw)
    {
        lineNumber = number;
        const auto text = withoutComment(raw);
        auto t = juce::StringArray::fromTokens(text, " \t", "");
        t.removeEmptyStrings();
        if (t.isEmpty())
            return true;
        const auto key = t[0].toLowerCase();
        // The text after the key is kept whole beside the tokens, because names, scales and chains
        // may contain spaces.
        const auto rest = text.trim().fromFirstOccurrenceOf(t[0], false, false).trim();
        t.remove(0);
        // session returns false both for a bad statement and for a key it does not know. Only an
        // empty why means the latter, and only then may lane try the line.
        return session(key, t, rest) || (why.isEmpty() && lane(key, t));
    }

    // Closes the last row and checks the references to scenes, which may stand in the text before
    // the scenes they name. Errors found here carry the number of the last line read.
    bool finish()
    {
        endRow();
        Chain song;
        juce::String reason;
        if (out.chain.isNotEmpty() && chainFromText(out.chain, song, reason))
            for (int k = 0; k < chainCount(song); ++k)
                if (out.project->stored[entryScene(song.entries[k])] != 1)
                    return fail("the chain plays scene " + juce::String(entryScene(song.entries[k]) + 1) +
                                ", which this session does not store");
        if (out.startScene >= 0)
        {
            if (out.project->stored[out.startScene] != 1)
                return fail("start scene " + juce::String(out.startScene + 1) +
                            " is not a scene of this session");
            // The start scene replaces the current pattern only now, because every scene line
            // copies from that pattern.
            out.project->current = out.project->scenes[out.startScene];
        }
        return true;
    }

    juce::String why;

private:
    bool fail(const juce::String& reason)
    {
        // Keeps the first reason, so a later failure cannot hide it.
        if (why.isEmpty())
            why = "line " + juce::String(lineNumber) + ": " + reason;
        return false;
    }

    // Appends without looking for an earlier entry, so an ID set twice appears twice, in text
    // order. The ID itself is not checked here.
    void param(const juce::String& id, float value) { out.params.emplace_back(id, value); }

    /** Session statements; false (with why empty) when the key is none of them. */
    bool session(const juce::String& key, const juce::StringArray& t, const juce::String& rest)
    {
        int n = 0;
        double v = 0.0;
        if (key == "name" || key == "category")
        {
            if (rest.isEmpty() || rest.length() > 60)
                return fail(key + " needs a text of at most 60 characters");
            (key == "name" ? out.name : out.category) = rest;
            return true;
        }
        // Here and below, the comma expression stores the value and then yields true, so nothing
        // is stored when the check fails.
        if (key == "tempo")
            return number(t[0], 40.0, 240.0, v) && t.size() == 1 ? (param(ids::tempo, (float)v), true)
                                                                 : fail("tempo must be 40 to 240");
        if (key == "swing")
        {
            // Without a second word the feel is entry 0 of the swing styles.
            const int feel = t.size() > 1 ? indexIn(Names::get().swingStyles, t[1]) : 0;
            if (!wholeNumber(t[0], 0, 100, n) || feel < 0 || t.size() > 2)
                return fail("swing must be 0 to 100, then Classic, Tight, Lazy or Push");
            param(ids::swing, (float)n);
            param(ids::style, (float)feel);
            return true;
        }
        if (key == "key")
        {
            root = indexIn(Names::get().roots, t[0]);
            // The list of roots is tried first; pitchClass then accepts other spellings, such as
            // Db for 1.
            if (root < 0 && pitchClass(t[0]) >= 0)
                root = pitchClass(t[0]);
            // Takes everything after the root, so a scale name may have several words; indexIn
            // trims the space in front.
            const int scale = indexIn(Names::get().scales, rest.fromFirstOccurrenceOf(t[0], false, false));
            if (root < 0 || scale < 0)
                return fail("key needs a root (C ... B) and a scale the SCALE picker lists");
            param(ids::root, (float)root);
            param(ids::scale, (float)scale);
            return true;
        }
        if (key == "custom")
        {
            // Bit 0 is the root and is always set, whether or not the line names it.
            uint16_t mask = 1;
            for (const auto& note : t)
            {
                const int pc = pitchClass(note);
                if (pc < 0)
                    return fail("custom takes note names (C, C#, Db ... B)");
                // Bits count semitones above the root, so the key line has to come before this
                // one; until then root is 0, or C. With root A (9), the note C gives (0 - 9 + 12)
                // % 12 = 3. Repeated notes set the same bit again.
                mask = (uint16_t)(mask | 1 << ((pc - root + 12) % 12));
            }
            out.project->customScale = mask;
            return true;
        }
        if (key == "transpose" || key == "volume")
        {
            const bool transpose = key == "transpose";
            if (!wholeNumber(t[0], transpose ? -24 : 0, transpose ? 24 : 100, n) || t.size() != 1)
                return fail(key + (transpose ? " must be -24 to 24" : " must be 0 to 100"));
            param(transpose ? ids::transpose : ids::volume, (float)n);
            return true;
        }
        if (key == "param")
            return t.size() == 2 && number(t[1], -1.0e6, 1.0e6, v) ? (param(t[0], (float)v), true)
                                                                   : fail("param needs an ID and a number");
        if (key == "track")
            return track(t);
        if (key == "scene")
            return scene(t);
        if (key == "row")
        {
            if (!inScene || t.size() != 1 || !wholeNumber(t[0], 1, kTracks, n))
                return fail("row N (1 to 16) changes a row of a scene, after its scene line");
            // Closes the previous row first, so its hits are counted before row points elsewhere.
            endRow();
            row = &pattern->tracks[n - 1];
            lenGiven = true; // a scene's row keeps its length
            return true;
        }
        if (key == "chain")
        {
            Chain c;
            juce::String reason;
            // Parsed here only to report bad text on its own line. The text is what gets stored,
            // and finish parses it again to check its scenes.
            if (!chainFromText(rest, c, reason))
                return fail("chain: " + reason);
            out.chain = rest;
            return true;
        }
        if (key == "start")
        {
            if (t.size() != 2 || t[0] != "scene" || !wholeNumber(t[1], 1, kScenes, n))
                return fail("start scene N (1 to 8)");
            out.startScene = n - 1;
            return true;
        }
        return false;
    }

    // Opens the next row of the current pattern: the instrument's name, then settings as pairs of
    // word and value, with key and mute standing alone. Refused after a scene line, since scenes
    // already hold copies of the rows.
    bool track(const juce::StringArray& t)
    {
        if (inScene)
            return fail("the rows come before the first scene");
        if (rows == kTracks)
            return fail("a session has 16 rows");
        endRow();
        static const juce::StringArray keys{"note",  "chan",  "len", "speed", "dir",  "key",
                                            "shape", "level", "pan", "mute",  "tune", "decay"};
        // The instrument's name runs up to the first setting (a key word or one of its macros).
        int k = 0, sound = -1;
        juce::StringArray name;
        // The name grows a word at a time and is looked up again after each. For "Kick Analog note
        // 36" it stops at note with "Kick Analog". Macro names of the instrument end the name only
        // once sound is known.
        while (k < t.size() && !keys.contains(t[k], true) && macroIndex(sound, t[k]) < 0)
        {
            name.add(t[k++]);
            sound = instrumentNamed(name.joinIntoString(" "));
        }
        if (sound < 0)
            return fail("no instrument is named \"" + name.joinIntoString(" ") + "\"");
        const int index = rows++;
        row = &pattern->tracks[index];
        *row = Track{};
        row->sound = (uint8_t)sound;
        // From here a steps line sets the row's length, unless a len setting turns this back on.
        lenGiven = false;
        for (; k < t.size(); ++k)
        {
            const auto word = t[k].toLowerCase();
            if (word == "key" || word == "mute")
            {
                if (word == "key")
                    row->key = 1;
                else
                    param(ids::mute(index), 1.0f);
                continue;
            }
            if (++k >= t.size())
                return fail(word + " needs a value");
            if (!setting(index, word, t[k]))
                return false;
        }
        return true;
    }

    // Applies one pair of word and value to the open row. Pattern data goes into the row itself,
    // while level, pan, tune, decay and macros become host parameters numbered by the row's index.
    bool setting(int index, const juce::String& word, const juce::String& value)
    {
        int n = 0;
        const auto& names = Names::get();
        if (word == "note")
        {
            n = noteFromText(value);
            return n >= 0 ? (row->note = (uint8_t)n, true) : fail("note must be 0 to 127 or a name like C1");
        }
        if (word == "chan")
            return wholeNumber(value, 1, 16, n) ? (row->chan = (uint8_t)n, true)
                                                : fail("chan must be 1 to 16");
        if (word == "len")
            return wholeNumber(value, 1, kSteps, n) ? (row->len = (uint8_t)n, lenGiven = true, true)
                                                    : fail("len must be 1 to 64");
        if (word == "speed")
            return (n = indexIn(names.rates, value)) >= 0
                       ? (row->rate = (uint8_t)n, true)
                       : fail("speed must be one of " + names.rates.joinIntoString(" "));
        if (word == "dir")
            return (n = indexIn(names.dirs, value)) >= 0
                       ? (row->dir = (uint8_t)n, true)
                       : fail("dir must be one of " + names.dirs.joinIntoString(" "));
        // An instrument's SHAPE macro (Bass Analog's) takes a number; the repeats' shape a name.
        if (word == "shape" && (n = indexIn({"even", "fade", "build"}, value)) >= 0)
        {
            row->repShape = (uint8_t)n;
            return true;
        }
        if (word == "shape" && macroIndex(row->sound, word) < 0)
            return fail("shape must be even, fade or build");
        if (word == "level")
            return wholeNumber(value, 0, 100, n) ? (param(ids::level(index), (float)n), true)
                                                 : fail("level must be 0 to 100");
        if (word == "pan")
            return wholeNumber(value, -100, 100, n) ? (param(ids::pan(index), (float)n), true)
                                                    : fail("pan must be -100 to 100");
        double v = 0.0;
        if (word == "tune")
            return number(value, -24.0, 24.0, v) ? (param(ids::tune(index), (float)v), true)
                                                 : fail("tune must be -24 to 24 semitones");
        if (word == "decay")
            return wholeNumber(value, 25, 400, n) ? (param(ids::decay(index), (float)n), true)
                                                  : fail("decay must be 25 to 400 percent");
        // The words above win over a macro of the same name, which is then reached as macro1 to
        // macro3; shape with a number is the exception and falls through to here.
        if (const int m = macroIndex(row->sound, word); m >= 0)
            return wholeNumber(value, 0, 100, n)
                       ? (param(ids::macro(index, m), (float)n), true)
                       : fail(word.toUpperCase() + " must be 0 to 100 (50 is the instrument's own)");
        const auto& inst = dk::instrument(row->sound);
        return fail("a row takes no " + word + " (" + inst.name + "'s macros are " + inst.macros[0].name +
                    ", " + inst.macros[1].name + " and " + inst.macros[2].name + ")");
    }

    // Fills a slot with a copy of the current pattern, never of the scene before it. Naming the
    // same scene again starts it afresh.
    bool scene(const juce::StringArray& t)
    {
        int n = 0;
        if (t.size() != 1 || !wholeNumber(t[0], 1, kScenes, n))
            return fail("scene N (1 to 8)");
        // Must come before the copy, so the scene receives the last row's hits. It also leaves no
        // row open, so lane lines need a row line first.
        endRow();
        inScene = true;
        auto& pr = *out.project;
        pr.scenes[n - 1] = pr.current;
        pr.stored[n - 1] = 1;
        pattern = &pr.scenes[n - 1];
        return true;
    }

    // Writes a line of values into the open row, one a step from the first; steps past the last
    // value keep theirs.
    bool lane(const juce::String& key, const juce::StringArray& t)
    {
        static const juce::StringArray lanes{"steps", "vel",  "length", "shift",
                                             "pitch", "reps", "chance", "cond"};
        const int which = lanes.indexOf(key);
        if (which < 0)
            return fail("unknown statement \"" + key + "\"");
        if (row == nullptr)
            return fail(key + " needs a row: a track line (or a row line in a scene) above it");
        // Joining the tokens and dropping the bars leaves one character a step, so "X... x..."
        // becomes eight steps.
        if (which == 0)
            return steps(t.joinIntoString("").removeCharacters("|"));
        if (t.size() > kSteps)
            return fail("more than 64 values");
        // Indexed like lanes, from steps to chance. cond has no entry: the test below sends it to
        // conditionFromText before these limits are read.
        static const int lo[] = {0, 1, 5, -50, -24, 1, 0}, hi[] = {0, 127, 200, 50, 24, 8, 100};
        for (int i = 0; i < t.size(); ++i)
        {
            if (t[i] == ".")
                continue;
            int v = 0;
            if (which == 7 ? (v = conditionFromText(t[i])) < 0 : !wholeNumber(t[i], lo[which], hi[which], v))
                return fail(key + " value " + juce::String(i + 1) + " (\"" + t[i] +
                            "\") is out of its range");
            static constexpr StepField fields[] = {StepField::on,     StepField::vel,   StepField::length,
                                                   StepField::shift,  StepField::pitch, StepField::reps,
                                                   StepField::chance, StepField::cond};
            setStepField(row->steps[i], fields[which], v);
        }
        return true;
    }

    // Sets which steps sound, and the velocity of those that do. It overwrites velocities from an
    // earlier vel line, so vel belongs after steps. "X..o" gives velocities 120 and 64 and,
    // without a given length, a row of 4.
    bool steps(const juce::String& chars)
    {
        if (chars.isEmpty() || chars.length() > kSteps)
            return fail("steps takes 1 to 64 steps");
        // Runs over all the steps, so those past the end of the text are switched off, clearing
        // what a scene copied from its base row.
        for (int i = 0; i < kSteps; ++i)
        {
            auto& s = row->steps[i];
            const auto c = i < chars.length() ? chars[i] : '.';
            if (c != '.' && c != 'x' && c != 'X' && c != 'o')
                return fail(juce::String("a step is . x X or o, not ") + juce::String::charToString(c));
            s.on = c == '.' ? 0 : 1;
            if (s.on)
                s.vel = (uint8_t)(c == 'X' ? kAccent : c == 'o' ? kGhost : Step{}.vel);
        }
        if (!lenGiven)
            row->len = (uint8_t)chars.length();
        return true;
    }

    /** The last row's Euclid control shows its hits. */
    void endRow()
    {
        if (row == nullptr)
            return;
        int on = 0;
        // Counts only the steps within the row's playing length.
        for (int i = 0; i < trackLen(*row); ++i)
            on += row->steps[i].on;
        row->hits = (uint8_t)on;
        row = nullptr;
    }

    SessionSpec& out;
    Pattern* pattern;
    // Null until a track or row line opens a row, and again after a scene line; lane refuses to
    // write while it is null.
    Track* row = nullptr;
    int rows = 0, root = 0, lineNumber = 0;
    bool lenGiven = false, inScene = false;
};
} // namespace

int noteFromText(const juce::String& text)
{
    int n = 0;
    if (wholeNumber(text, 0, 127, n))
        return n;
    const auto t = text.trim();
    // Starts after the letter, so a leading b is the note B and only what follows counts as an
    // accidental: "bb1" is B flat.
    int split = 1;
    while (split < t.length() && (t[split] == '#' || t[split] == 'b'))
        ++split;
    const int pc = pitchClass(t.substring(0, split));
    int octave = 0;
    if (pc < 0 || !wholeNumber(t.substring(split), -2, 8, octave))
        return -1;
    n = (octave + 2) * 12 + pc; // C3 is 60
    // The top octave is only partly in range: G8 is 10 * 12 + 7 = 127, while A8 would be 129 and
    // gives -1.
    return n >= 0 && n <= 127 ? n : -1;
}

bool readSessionText(const juce::String& text, SessionSpec& out, juce::String& why)
{
    // Starts from a fresh spec, and before the Reader is made, as that takes a pointer into the
    // new project. After a failure out holds whatever was read so far.
    out = SessionSpec{};
    Reader reader(out);
    const auto lines = juce::StringArray::fromLines(text);
    for (int i = 0; i < lines.size(); ++i)
        if (!reader.line(i + 1, lines[i]))
        {
            why = reader.why;
            return false;
        }
    if (!reader.finish())
    {
        why = reader.why;
        return false;
    }
    if (out.name.isEmpty())
    {
        why = "the session has no name line";
        return false;
    }
    return true;
}

} // namespace tess
