// Writes the seed corpora of the fuzz targets: saved states of the starter
// session, of random sessions and of a session with every scene stored, their
// truncations, and hand-made hostile blobs (deep nesting, huge length fields,
// bad base-64); raw project bytes of the same sessions; a few block streams; copied tracks of the
// starter session, whole and cut short; exported MIDI files of the same sessions, whole and cut short.
//   make-seeds DIR   (creates DIR/state, DIR/project, DIR/block, DIR/clip and DIR/midi)

#include "plugin/MidiExport.h"
#include "plugin/SeqProcessor.h"
#include "plugin/StepClip.h"
#include "plugin/TrackClip.h"

#include <iostream>

namespace
{
// A rerun replaces the files of the same name and leaves any others in the directory alone.
void write(const juce::File& dir, const juce::String& name, const void* data, size_t size)
{
    dir.createDirectory();
    dir.getChildFile(name).replaceWithData(data, size);
}

// Builds a blob by hand as two 32-bit words, the text and one closing byte, so the text can be
// malformed in ways a real session never writes. The second word counts UTF-8 bytes, not
// characters, and leaves out the closing byte.
juce::MemoryBlock wrap(const juce::String& xml)
{
    juce::MemoryBlock b;
    const auto utf8 = xml.toUTF8();
    const auto len = (juce::uint32)xml.getNumBytesAsUTF8();
    const juce::uint32 header[] = {0x21324356, len};
    b.append(header, sizeof header);
    b.append(utf8.getAddress(), len);
    b.append("", 1);
    return b;
}

// Each byte has a one in four chance of being redrawn, so fields take values no editor would set
// while much of the starter session survives.
void randomise(tess::Project& pr, juce::Random& rng, bool everyScene)
{
    auto* bytes = reinterpret_cast<uint8_t*>(&pr);
    for (size_t i = 0; i < sizeof pr; ++i)
        if (rng.nextInt(4) == 0)
            bytes[i] = (uint8_t)rng.nextInt(256);
    // Written after the byte noise so that every flag ends as 0 or 1. Live scene keys act only on
    // a flag equal to 1, so noise here would make most scenes unreachable.
    for (int k = 0; k < tess::kScenes; ++k)
        pr.stored[k] = everyScene ? 1 : (uint8_t)rng.nextInt(2);
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc != 2)
    {
        std::cerr << "usage: make-seeds DIR\n";
        return 2;
    }
    const juce::File root = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    const auto stateDir = root.getChildFile("state"), projectDir = root.getChildFile("project"),
               blockDir = root.getChildFile("block");
    juce::Random rng(20261220);

    for (int s = 0; s < 6; ++s)
    {
        TessarineProcessor proc;
        if (s > 0)
            randomise(*proc.project, rng, s == 5);
        proc.solo = s == 3 ? 0x0005 : 0;
        juce::MemoryBlock blob;
        proc.getStateInformation(blob);
        write(stateDir, "session" + juce::String(s), blob.getData(), blob.getSize());
        // The same session as the wrappers carry it: base-64 text, and a VST3 stream with JUCE's tail.
        const auto text = blob.toBase64Encoding();
        write(stateDir, "session" + juce::String(s) + "-text", text.toRawUTF8(), text.getNumBytesAsUTF8());
        juce::MemoryOutputStream tree;
        juce::ValueTree("JUCEPrivateData").setProperty("Bypass", s % 2 == 0, nullptr).writeToStream(tree);
        juce::MemoryOutputStream component;
        component.write(blob.getData(), blob.getSize());
        component.writeInt64(0);
        component << tree.getMemoryBlock();
        component.writeInt64((juce::int64)tree.getDataSize());
        component << "JUCEPrivateData";
        write(stateDir, "session" + juce::String(s) + "-component", component.getData(),
              component.getDataSize());
        for (size_t cut : {(size_t)9, blob.getSize() / 2, blob.getSize() - 40})
            write(stateDir, "session" + juce::String(s) + "-cut" + juce::String((int)cut), blob.getData(),
                  cut);
        write(projectDir, "project" + juce::String(s), proc.project.get(), sizeof(tess::Project));
        const auto midi = tess::exportSession(proc, 124.0);
        const auto midiDir = root.getChildFile("midi");
        write(midiDir, "session" + juce::String(s) + ".mid", midi.getData(), midi.getSize());
        write(midiDir, "session" + juce::String(s) + "-cut.mid", midi.getData(), midi.getSize() / 3);
    }

    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";
    const auto deepBlob = wrap("<TESSARINE>" + deep);
    write(stateDir, "deep", deepBlob.getData(), deepBlob.getSize());
    const auto badBase64 =
        wrap("<TESSARINE sessionBytes=\"75184\" session=\"75184.!!!!\" solo=\"3\" scene=\"2\"/>");
    write(stateDir, "bad-base64", badBase64.getData(), badBase64.getSize());
    const auto hugePrefix = wrap("<TESSARINE sessionBytes=\"75184\" session=\"2000000000.AAAA\"/>");
    write(stateDir, "huge-prefix", hugePrefix.getData(), hugePrefix.getSize());
    auto hugeLength = wrap("<TESSARINE solo=\"1\"/>");
    static_cast<juce::uint32*>(hugeLength.getData())[1] = 0xFFFFFFF0u;
    write(stateDir, "huge-length", hugeLength.getData(), hugeLength.getSize());

    for (int s = 0; s < 4; ++s)
    {
        juce::MemoryBlock stream;
        for (int i = 0; i < 600; ++i)
        {
            const auto byte = (uint8_t)rng.nextInt(256);
            stream.append(&byte, 1);
        }
        write(blockDir, "stream" + juce::String(s), stream.getData(), stream.getSize());
    }
    const auto clipDir = root.getChildFile("clip");
    TessarineProcessor starter;
    for (int t : {0, 6, 8})
    {
        const auto text = tess::trackToText(starter.project->current.tracks[t]).toStdString();
        write(clipDir, "track" + juce::String(t), text.data(), text.size());
        write(clipDir, "track" + juce::String(t) + "-cut", text.data(), text.size() / 3);
    }
    // A block of steps as the grid copies it: rows 1 to 3, steps 1 to 8.
    tess::StepBlock block;
    block.rows = 3;
    block.steps = 8;
    for (int r = 0; r < block.rows; ++r)
        for (int s = 0; s < block.steps; ++s)
            block.cells.push_back(starter.project->current.tracks[r].steps[s]);
    const auto steps = tess::stepsToText(block).toStdString();
    write(clipDir, "steps", steps.data(), steps.size());
    std::cout << "seeds written to " << root.getFullPathName() << "\n";
    return 0;
}
