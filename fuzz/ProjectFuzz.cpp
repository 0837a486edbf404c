// Arbitrary project bytes played directly (a project is never validated on load):
// eight bars with the built-in sounds on give finite output within [-1, 1].

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TessarineProcessor proc;
    auto* bytes = reinterpret_cast<uint8_t*>(proc.project.get());
    for (size_t i = 0; i < sizeof(tess::Project); ++i)
        bytes[i] = data[i % size]; // short inputs repeat, so every field gets fuzzed bytes
    proc.setValue("sync", 0.0f);
    proc.setValue("sounds", 1.0f);
    proc.setValue("volume", 100.0f);
    proc.prepareToPlay(48000.0, 512);
    proc.engine.playing = true;
    proc.engine.pendingScene = data[0] % 8;
    const int blocks = (int)(8 * 4 * 60.0 / proc.value("tempo") * 48000.0 / 512.0) + 1;
    for (int b = 0; b < blocks; ++b)
        fuzz::renderBlock(proc, 512);
    return 0;
}
