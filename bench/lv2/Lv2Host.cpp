// orlune-lv2-bench: a small LV2 host (Debian's lilv) that times the bundle's run() as a host calls it. It
// loads a session into the plug-in through the LV2 state interface, sends a time position every block
// (the transport stopped or playing at 120 bpm, 48 kHz) and times each run() call over many blocks. Under
// callgrind, `--toggle-collect=runOnce` counts the instructions of the run() calls alone.
//   orlune-lv2-bench BUNDLE STATE_FILE FRAMES BLOCKS stopped|playing

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr const char* kUri = "https://orlune.example/plugins/sequencer";
constexpr double kRate = 48000.0;
constexpr double kBpm = 120.0;
// In bytes, for each of the two atom buffers: 65536, a multiple of 8, so that AtomBuffer can hold
// it as 8192 whole 64-bit words.
constexpr uint32_t kAtomCapacity = 1 << 16;

/** urid:map and urid:unmap over a list of the URIs seen. */
struct Urids
{
    std::vector<std::string> uris;

    // A URID is the URI's place in the list plus one, because 0 means "no URID" in LV2: the first
    // URI mapped gets 1, the second 2, and asking for the first again gives 1. Entries are never
    // removed or reordered, so a number keeps its meaning for the whole run.
    static LV2_URID map(LV2_URID_Map_Handle h, const char* uri)
    {
        auto& list = static_cast<Urids*>(h)->uris;
        const auto it = std::find(list.begin(), list.end(), uri);
        if (it != list.end())
            return (LV2_URID)(it - list.begin() + 1);
        list.emplace_back(uri);
        return (LV2_URID)list.size();
    }
    static const char* unmap(LV2_URID_Unmap_Handle h, LV2_URID urid)
    {
        // The reverse of map: number 1 reads entry 0, while 0 and numbers not yet handed out give
        // null.
        const auto& list = static_cast<Urids*>(h)->uris;
        return urid >= 1 && urid <= list.size() ? list[urid - 1].c_str() : nullptr;
    }
};

/** The session text handed to the plug-in's state restore under its state key. */
struct Session
{
    std::string text;
    LV2_URID key = 0, stringType = 0;

    static const void* retrieve(LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type,
                                uint32_t* flags)
    {
        // The plug-in calls this back from inside restore(), once for each key it wants. Null
        // tells it that a key has no stored value; for the matching key the size counts the
        // terminating zero, as an LV2 string atom does. The returned pointer still belongs to this
        // Session, which therefore has to outlive the restore() call.
        const auto* s = static_cast<const Session*>(h);
        if (key != s->key)
            return nullptr;
        *size = s->text.size() + 1;
        *type = s->stringType;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return s->text.c_str();
    }
};

/** An atom sequence buffer, aligned as LV2 asks. */
struct AtomBuffer
{
    // Words of 64 bits rather than bytes, since atoms must start on an 8-byte boundary.
    std::vector<uint64_t> storage = std::vector<uint64_t>(kAtomCapacity / 8);
    LV2_Atom_Sequence* seq() { return reinterpret_cast<LV2_Atom_Sequence*>(storage.data()); }
};

// Ends the process with status 1, so code after a failed check can rely on what was checked. Wrong
// usage returns 2 from main instead.
[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "orlune-lv2-bench: %s\n", why.c_str());
    std::exit(1);
}

/** One run() call, out of line so callgrind can count it on its own. */
__attribute__((noinline)) void runOnce(LilvInstance* instance, uint32_t frames)
{
    lilv_instance_run(instance, frames);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: orlune-lv2-bench BUNDLE STATE_FILE FRAMES BLOCKS stopped|playing\n");
        return 2;
    }
    const std::string bundle = argv[1], stateFile = argv[2], mode = argv[5];
    // Text that is not a number becomes 0 here, which the range check below then refuses.
    const int frames = std::atoi(argv[3]), blocks = std::atoi(argv[4]);
    if (frames < 1 || frames > 8192 || blocks < 1 || (mode != "stopped" && mode != "playing"))
        fail("FRAMES must be 1 to 8192, BLOCKS at least 1, and the mode stopped or playing");
    const bool playing = mode == "playing";

    Urids urids;
    LV2_URID_Map map{&urids, Urids::map};
    LV2_URID_Unmap unmap{&urids, Urids::unmap};
    // The host's own ids come from the same list that the plug-in reaches through the map feature,
    // so both sides agree on every number.
    const auto id = [&](const char* uri) { return Urids::map(&urids, uri); };

    LilvWorld* world = lilv_world_new();
    // The slash at the end marks the URI as a directory; without it, relative names in the
    // bundle's manifest would resolve against the parent directory.
    LilvNode* bundleUri = lilv_new_file_uri(world, nullptr, (bundle + "/").c_str());
    lilv_world_load_bundle(world, bundleUri);
    lilv_world_load_specifications(world);
    LilvNode* uri = lilv_new_uri(world, kUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    if (plugin == nullptr)
        fail("no " + std::string(kUri) + " in " + bundle);

    // Both limits equal FRAMES because every run() call below passes exactly that many.
    const int32_t maxBlock = frames, minBlock = frames;
    const float rate = (float)kRate;
    // The options hold pointers to the locals above, and the all-zero entry ends the list.
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), id(LV2_ATOM__Int),
         &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), id(LV2_ATOM__Int),
         &minBlock},
        {LV2_OPTIONS_INSTANCE, 0, id(LV2_PARAMETERS__sampleRate), sizeof(float), id(LV2_ATOM__Float), &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    // The bounded block length feature carries no data: its presence alone is the promise that the
    // length limits are kept.
    const LV2_Feature mapFeature{LV2_URID__map, &map}, unmapFeature{LV2_URID__unmap, &unmap},
        optionsFeature{LV2_OPTIONS__options, (void*)options},
        boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};

    LilvInstance* instance = lilv_plugin_instantiate(plugin, kRate, features);
    if (instance == nullptr)
        fail("the plug-in does not instantiate");

    // Ports by symbol.
    std::vector<float> left((size_t)frames), right((size_t)frames);
    AtomBuffer in, out;
    // Control ports are connected by address, so these must live as long as the instance runs. The
    // plug-in is enabled and told that it runs in real time, not free-wheeling.
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    // Looking the index up by symbol keeps this host independent of the order of the ports in the
    // bundle.
    const auto connect = [&](const char* symbol, void* data)
    {
        LilvNode* s = lilv_new_string(world, symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, s);
        lilv_node_free(s);
        if (port == nullptr)
            fail(std::string("no port ") + symbol);
        lilv_instance_connect_port(instance, lilv_port_get_index(plugin, port), data);
    };
    connect("audio_out_1", left.data());
    connect("audio_out_2", right.data());
    connect("in", in.seq());
    connect("out", out.seq());
    connect("latency", &latency);
    connect("freeWheeling", &freeWheeling);
    connect("enabled", &enabled);

    // The session, through the state interface.
    std::ifstream file(stateFile);
    if (!file)
        fail("cannot read " + stateFile);
    // The stream iterators copy the file byte for byte, so white space and a final line break
    // reach the plug-in too.
    Session session{std::string(std::istreambuf_iterator<char>(file), {}),
                    id((std::string(kUri) + ":StateString").c_str()), id(LV2_ATOM__String)};
    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_STATE__interface));
    // Restored before activation and the first run(), so every timed block already plays the
    // loaded session.
    if (state == nullptr || state->restore(lilv_instance_get_handle(instance), Session::retrieve, &session, 0,
                                           features) != LV2_STATE_SUCCESS)
        fail("the plug-in does not restore " + stateFile);

    lilv_instance_activate(instance);

    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    const LV2_URID position = id(LV2_TIME__Position), frameKey = id(LV2_TIME__frame),
                   speedKey = id(LV2_TIME__speed), bpmKey = id(LV2_TIME__beatsPerMinute),
                   beatKey = id(LV2_TIME__beat), barKey = id(LV2_TIME__bar),
                   barBeatKey = id(LV2_TIME__barBeat), perBarKey = id(LV2_TIME__beatsPerBar),
                   unitKey = id(LV2_TIME__beatUnit), chunk = id(LV2_ATOM__Chunk);

    // Each block: a time position at frame 0, then run().
    const double beatsPerFrame = kBpm / 60.0 / kRate;
    std::vector<double> ns;
    ns.reserve((size_t)blocks);
    // Transport position in samples. It moves on only while playing, so a stopped run sends
    // position 0 in every block.
    int64_t frame = 0;
    int64_t notes = 0;
    const LV2_URID midiEvent = id(LV2_MIDI__MidiEvent);
    for (int b = 0; b < blocks; ++b)
    {
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(in.seq()), kAtomCapacity);
        LV2_Atom_Forge_Frame seqFrame, objFrame;
        // Unit 0 means that event times in the sequence count frames.
        lv2_atom_forge_sequence_head(&forge, &seqFrame, 0);
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &objFrame, 0, position);
        // At 120 bpm and 48 kHz a beat lasts 24000 frames, so frame 228000 is beat 9.5. With four
        // beats to a bar that gives bar 2, counted from 0, and bar beat 1.5.
        const double beat = (double)frame * beatsPerFrame;
        lv2_atom_forge_key(&forge, frameKey);
        lv2_atom_forge_long(&forge, frame);
        lv2_atom_forge_key(&forge, speedKey);
        lv2_atom_forge_float(&forge, playing ? 1.0f : 0.0f);
        lv2_atom_forge_key(&forge, bpmKey);
        lv2_atom_forge_float(&forge, (float)kBpm);
        lv2_atom_forge_key(&forge, beatKey);
        lv2_atom_forge_double(&forge, beat);
        lv2_atom_forge_key(&forge, barKey);
        lv2_atom_forge_long(&forge, (int64_t)(beat / 4.0));
        lv2_atom_forge_key(&forge, barBeatKey);
        lv2_atom_forge_float(&forge, (float)(beat - 4.0 * std::floor(beat / 4.0)));
        lv2_atom_forge_key(&forge, perBarKey);
        lv2_atom_forge_float(&forge, 4.0f);
        lv2_atom_forge_key(&forge, unitKey);
        lv2_atom_forge_int(&forge, 4);
        // Closed from the inside out: the object first, then the sequence around it.
        lv2_atom_forge_pop(&forge, &objFrame);
        lv2_atom_forge_pop(&forge, &seqFrame);
        // Set again before each run(), because the plug-in replaces this header with that of the
        // sequence it writes. The size leaves out the 8-byte atom header: 65536 - 8 = 65528.
        out.seq()->atom.size = kAtomCapacity - sizeof(LV2_Atom); // the plug-in's room to write in
        out.seq()->atom.type = chunk;

        // Only run() lies between the two clock readings; building the input and counting the
        // output stay out of the time.
        const auto t0 = std::chrono::steady_clock::now();
        runOnce(instance, (uint32_t)frames);
        const auto t1 = std::chrono::steady_clock::now();
        ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        LV2_ATOM_SEQUENCE_FOREACH(out.seq(), ev)
        {
            const auto* bytes = reinterpret_cast<const uint8_t*>(ev + 1);
            // The low four bits of the status byte are the channel, so masking them counts
            // note-ons on all channels: 0x93 becomes 0x90.
            notes += ev->body.type == midiEvent && ev->body.size == 3 && (bytes[0] & 0xF0) == 0x90 ? 1 : 0;
        }
        if (playing)
            frame += frames;
    }

    // At least one block has run, so the list is not empty. With 1000 blocks the median is entry
    // 500 and the 99th percentile entry 990.
    std::vector<double> sorted = ns;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (double v : ns)
        sum += v;
    std::printf(
        "%s %d frames, %d blocks: run() mean %.0f ns, median %.0f ns, 99th %.0f ns; %lld note-ons out\n",
        mode.c_str(), frames, blocks, sum / blocks, sorted[sorted.size() / 2],
        sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)], (long long)notes);

    // The instance goes first and the world last, as the nodes and the plug-in description depend
    // on the world.
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    lilv_node_free(uri);
    lilv_node_free(bundleUri);
    lilv_world_free(world);
    return 0;
}
