#pragma once

// Waiting for the wavetable bank's builder thread in tests, with a generous
// deadline so a loaded machine only makes a test slower, never failing.

#include "wavetables/Wavetables.h"

#include <chrono>
#include <thread>

namespace testing_support
{

/** Polls done() every millisecond for up to 30 s; false when it never holds. */
template <typename Done> bool eventually(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/** Waits until table n is published. */
inline bool waitForTable(int n)
{
    return eventually([n] { return kv::WavetableBank::isReady(n); });
}

} // namespace testing_support
