// orlune-lilv-host: the LV2 bundle as a plain lilv host runs it (Debian's lilv, no JUCE in this
// program): instantiate, run blocks, save the state, restore each state text of a folder as a session
// file would carry it, and destroy. A state the plug-in cannot take must leave its session as it was;
// the folder's "valid.txt" must load.
//
//   orlune-lilv-host BUNDLE [STATES_FOLDER] [--seconds S]   (blocks run for S seconds, default 0.2)

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Must match the plug-in's URI in the bundle's data exactly, or the lookup in main gives null and
// the run ends with a failed check.
constexpr const char* kUri = "https://orlune.example/plugins/sequencer";
// One figure serves as the announced maximum block length, the size of each audio buffer and the
// frames per run, so a run cannot go past a buffer's end.
constexpr uint32_t kBlock = 512;
int failures = 0;

// A failed check is counted but does not stop the program, so callers still guard against null
// themselves. The count decides the exit status.
void check(bool ok, const std::string& what)
{
    std::cout << (ok ? "ok: " : "FAIL: ") << what << std::endl;
    failures += ok ? 0 : 1;
}

/** The host's URID map, as every LV2 host keeps one. */
struct Urids
{
    std::mutex lock;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;

    // Returns the same id for the same URI for as long as this object lives, adding the URI on
    // first sight.
    LV2_URID map(const char* uri)
    {
        const std::lock_guard<std::mutex> hold(lock);
        const auto it = ids.find(uri);
        if (it != ids.end())
            return it->second;
        uris.push_back(uri);
        // The size is read after the push, so the first URI gets id 1 and sits at uris[0]. Id 0
        // stays free, since LV2 reserves it for "no URID".
        return ids[uri] = (LV2_URID)uris.size();
    }
    const char* unmap(LV2_URID id)
    {
        const std::lock_guard<std::mutex> hold(lock);
        // Undoes the offset of one: id 1 reads uris[0], while 0 or an id not yet handed out gives
        // null.
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }
};

/** One instance with its ports connected to buffers of its own. */
class Instance
{
public:
    // Builds the features, instantiates, connects the ports, then activates, in the order LV2
    // requires. What the features point to lives in members because the plug-in may use it after
    // this returns. On failure the instance stays null and made() reports it.
    Instance(LilvWorld* w, const LilvPlugin* p, Urids& u) : world(w), plugin(p), urids(u)
    {
        // Lambdas without captures convert to the plain C function pointers LV2 wants; the handle
        // carries the Urids back in.
        map = {&urids,
               [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Urids*>(h)->map(uri); }};
        unmap = {&urids,
                 [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Urids*>(h)->unmap(id); }};
        const LV2_URID intType = urids.map(LV2_ATOM__Int);
        // The values are passed by address, so maxBlock and minBlock must live as long as the
        // options. The zeroed last entry ends the array.
        options = {{LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                    intType, &maxBlock},
                   {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t),
                    intType, &minBlock},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        featureList = {{LV2_URID__map, &map},
                       {LV2_URID__unmap, &unmap},
                       {LV2_OPTIONS__options, options.data()},
                       {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
        // Pointers are taken once featureList is complete; adding to it later could move its
        // elements and leave them dangling.
        for (auto& f : featureList)
            features.push_back(&f);
        features.push_back(nullptr);

        instance = lilv_plugin_instantiate(plugin, 48000.0, features.data());
        if (instance == nullptr)
            return;
        connectPorts();
        lilv_instance_activate(instance);
    }

    ~Instance()
    {
        if (instance == nullptr)
            return;
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }

    bool made() const { return instance != nullptr; }

    void run(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (auto& out : atomOutputs) // the host gives an output its whole capacity before each run
            {
                // The plug-in replaces this header with the size and type of what it wrote, hence
                // the reset for each block. The size leaves out the header itself: 4096 * 8 - 8 =
                // 32760 bytes.
                auto* atom = reinterpret_cast<LV2_Atom*>(out.data());
                atom->size = (uint32_t)(out.size() * sizeof(out[0]) - sizeof(LV2_Atom));
                atom->type = urids.map(LV2_ATOM__Chunk);
            }
            lilv_instance_run(instance, kBlock);
            ++ran;
        }
    }

    /** The saved state as Turtle, as a host writes it into a session file. */
    std::string saveText()
    {
        // lilv asks portValue for the control port values and collects the plug-in's own state
        // through its state interface. A null result becomes an empty text.
        std::unique_ptr<LilvState, decltype(&lilv_state_free)> state(
            lilv_state_new_from_instance(plugin, instance, &map, nullptr, nullptr, nullptr, nullptr,
                                         portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                         features.data()),
            lilv_state_free);
        if (state == nullptr)
            return {};
        char* text = lilv_state_to_string(world, &map, &unmap, state.get(), "urn:orlune:state", nullptr);
        std::string out = text != nullptr ? text : "";
        // lilv allocated the text, so it is copied into a string first and released with lilv's
        // own function.
        lilv_free(text);
        return out;
    }

    /** Restores a state from Turtle; false when lilv could not read the Turtle itself. */
    bool restoreText(const std::string& turtle)
    {
        std::unique_ptr<LilvState, decltype(&lilv_state_free)> state(
            lilv_state_new_from_string(world, &map, turtle.c_str()), lilv_state_free);
        if (state == nullptr)
            return false;
        // With no callback for port values, just the plug-in's own state is restored. The call
        // returns nothing, so a state the plug-in refuses still gives true here; callers find out
        // by saving again and comparing.
        lilv_state_restore(state.get(), instance, nullptr, nullptr, 0, features.data());
        return true;
    }

    long blocksRun() const { return ran; }

private:
    static const void* portValue(const char*, void* user, uint32_t* size, uint32_t* type)
    {
        auto* self = static_cast<Instance*>(user);
        *size = sizeof(float);
        *type = self->urids.map(LV2_ATOM__Float);
        // Each port reports the same 0.0, whatever its entry in controls holds. lilv reads through
        // the pointer after the return, so it must be a member and not a local.
        return &self->zero;
    }

    void connectPorts()
    {
        LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
        LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
        const uint32_t n = lilv_plugin_get_num_ports(plugin);
        std::vector<float> defaults(n, 0.0f);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        // Sized once before the loop, because the plug-in keeps the address of each element and a
        // later resize could move them.
        controls.resize(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            void* buffer = nullptr;
            if (lilv_port_is_a(plugin, port, audio))
                buffer = audioBuffers.emplace_back(kBlock, 0.0f).data();
            else if (lilv_port_is_a(plugin, port, atom))
            {
                auto& b = lilv_port_is_a(plugin, port, input) ? atomInputs.emplace_back(4096, 0)
                                                              : atomOutputs.emplace_back(4096, 0);
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(b.data());
                // An atom's size excludes its own header, so a sequence without events still
                // counts its 8-byte body. The inputs keep this content from run to run.
                seq->atom.size = sizeof(LV2_Atom_Sequence_Body); // an empty sequence
                seq->atom.type = urids.map(LV2_ATOM__Sequence);
                buffer = b.data();
            }
            else
            {
                // lilv reports NaN for a port without a default; such a port starts at 0.
                controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
                buffer = &controls[i];
            }
            lilv_instance_connect_port(instance, i, buffer);
        }
        lilv_node_free(audio);
        lilv_node_free(atom);
        lilv_node_free(input);
    }

    LilvWorld* world;
    const LilvPlugin* plugin;
    Urids& urids;
    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};
    int32_t maxBlock = (int32_t)kBlock, minBlock = 1;
    float zero = 0.0f;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
    std::vector<std::vector<float>> audioBuffers;
    std::vector<std::vector<uint64_t>> atomInputs, atomOutputs; // 8-byte aligned, as atoms must be
    std::vector<float> controls;
    LilvInstance* instance = nullptr;
    long ran = 0;
};

/** Where the plug-in's state text sits in the Turtle: the longest run of base-64 characters. */
std::pair<size_t, size_t> stateRun(const std::string& turtle)
{
    // Quotes, spaces, colons, slashes and line breaks are not in the set, so they end a run.
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::pair<size_t, size_t> best{0, 0};
    for (size_t i = 0; i < turtle.size();)
    {
        size_t k = i;
        while (k < turtle.size() && alphabet.find(turtle[k]) != std::string::npos)
            ++k;
        // Strictly longer, so the first of two equal runs wins. In a "BCDE" f the runs start at 0,
        // 3 and 9, and the result is {3, 4}. An empty text gives {0, 0}.
        if (k - i > best.second)
            best = {i, k - i};
        i = k + 1;
    }
    return best;
}

std::string stateText(const std::string& turtle)
{
    const auto [at, length] = stateRun(turtle);
    return turtle.substr(at, length);
}

// Swaps the state text and leaves the rest of the Turtle as lilv wrote it, so the result still
// reads as a saved session.
std::string withStateText(const std::string& turtle, const std::string& text)
{
    const auto [at, length] = stateRun(turtle);
    return turtle.substr(0, at) + text + turtle.substr(at + length);
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> stateFiles(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str()))
    {
        while (const dirent* e = readdir(d))
        {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".txt" && name != "valid.txt")
                names.push_back(name);
        }
        closedir(d);
    }
    // readdir gives names in no set order; sorting makes the runs repeatable and the first name
    // reported the same each time.
    std::sort(names.begin(), names.end());
    return names;
}

void restoreStates(Instance& instance, const std::string& folder)
{
    const auto saved = instance.saveText();
    const auto before = stateText(saved);
    // The length also shows that the run found is the state and not some long word of the Turtle
    // around it.
    check(before.size() > 100000,
          "the state saves as Turtle with its text (" + std::to_string(before.size()) + " characters)");
    int kept = 0, total = 0;
    std::string changedBy;
    for (const auto& name : stateFiles(folder))
    {
        ++total;
        const bool read = instance.restoreText(withStateText(saved, readFile(folder + "/" + name)));
        // Blocks are run before saving again, so a change that shows up during processing is
        // caught too.
        instance.run(2);
        // The session is not reset between files, so one that changes it can make later ones
        // differ as well. That is why just the first name is kept. Turtle that lilv cannot read
        // counts as a failure here.
        if (read && stateText(instance.saveText()) == before)
            ++kept;
        else if (changedBy.empty())
            changedBy = name;
    }
    // Without the test on total, a missing or empty folder would pass with 0 of 0.
    check(total > 0 && kept == total,
          std::to_string(total) +
              " corrupt state texts restored through lilv: none aborts or changes "
              "the session" +
              (changedBy.empty() ? "" : " (" + changedBy + " did)"));
    const auto valid = readFile(folder + "/valid.txt");
    instance.restoreText(withStateText(saved, valid));
    instance.run(2);
    // The comparison is exact, so valid.txt must hold the bare state text: a line break at its end
    // is outside the alphabet and would make the two differ.
    check(!valid.empty() && stateText(instance.saveText()) == valid, "after them a valid state loads");
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    double seconds = 0.2;
    const auto s = std::find(args.begin(), args.end(), "--seconds");
    if (s != args.end() && s + 1 != args.end())
    {
        seconds = std::stod(*(s + 1));
        // Both words are removed, so the option may stand anywhere and what is left is the bundle
        // and the folder.
        args.erase(s, s + 2);
    }
    if (args.empty() || args.size() > 2)
    {
        std::cerr << "usage: orlune-lilv-host BUNDLE [STATES_FOLDER] [--seconds S]\n";
        return 2;
    }
    char* real = realpath(args[0].c_str(), nullptr);
    // lilv wants an absolute bundle URI ending in a slash. If the path cannot be resolved, real is
    // null and the argument is used as typed.
    const std::string bundle = std::string("file://") + (real != nullptr ? real : args[0].c_str()) + "/";
    free(real);

    LilvWorld* world = lilv_world_new();
    LilvNode* bundleNode = lilv_new_uri(world, bundle.c_str());
    // Loads this one bundle and not the installed ones, so a copy elsewhere on the system cannot
    // be picked up instead.
    lilv_world_load_bundle(world, bundleNode);
    LilvNode* uri = lilv_new_uri(world, kUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    check(plugin != nullptr, std::string("the bundle holds ") + kUri);
    if (plugin != nullptr)
    {
        Urids urids;
        {
            // The inner block destroys the instance while urids and world, which it refers to,
            // still exist, and before the "destroyed" line is printed.
            Instance instance(world, plugin, urids);
            check(instance.made(), "instantiated");
            if (instance.made())
            {
                const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
                while (std::chrono::steady_clock::now() < until)
                {
                    // Eight blocks of 512 at 48 kHz are about 85 ms of sound per 20 ms pause. At
                    // 0.2 seconds that makes at most about ten rounds, or 80 blocks.
                    instance.run(8);
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                if (args.size() == 2)
                    restoreStates(instance, args[1]);
                check(instance.blocksRun() > 0, std::to_string(instance.blocksRun()) + " blocks run");
            }
        }
        // Reaching this line is the test: a crash while deactivating or freeing would end the
        // process first.
        check(true, "destroyed");
    }
    // Nodes belong to the world, so they are freed before it. The plugin pointer is owned by the
    // world and is not freed here.
    lilv_node_free(uri);
    lilv_node_free(bundleNode);
    lilv_world_free(world);
    std::cout << (failures == 0 ? "all checks passed" : std::to_string(failures) + " checks failed")
              << std::endl;
    return failures == 0 ? 0 : 1;
}
