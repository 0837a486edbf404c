// The process-wide bank: one per process while any handle exists, with a
// low-priority thread that builds requested tables: first those a session or a
// sounding voice plays, then the rest, each group in index order.
//
// Threads: handles are taken and dropped on host or message threads under
// bankLock; the builder installs tables under tablesLock; audio threads only
// read atomics. A table is published with a release store after it is complete
// and owned by the bank, and freed only when the bank dies, after the last
// handle (and with it every voice that could read it) is gone.

#include "wavetables/Generators.h"
#include "wavetables/Wavetables.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace kv
{

namespace
{
constexpr int kTables = WavetableBank::kTables;

// How much a table is wanted; the builder takes the most wanted first.
constexpr int kNotWanted = 0, kWanted = 1, kPlayed = 2;

class Bank : public juce::Thread
{
public:
    Bank() : juce::Thread("KV Wavetables")
    {
        for (auto& r : ready)
            r.store(nullptr);
        for (auto& w : wanted)
            w.store(kNotWanted);
    }

    ~Bank() override { stopThread(2000); } // the tables go with the members, after the thread

    static std::unique_ptr<Wavetable> buildOne(int n)
    {
        return Wavetable::build(
            [n](int frame, float* out)
            { generate(n / WavetableBank::kVariants, n % WavetableBank::kVariants, frame, out); });
    }

    void install(int n, std::unique_ptr<Wavetable> table)
    {
        const std::lock_guard<std::mutex> sl(tablesLock);
        tables[(size_t)n] = std::move(table);
        ready[(size_t)n].store(tables[(size_t)n].get(), std::memory_order_release);
    }

    /** Raises table n's want to at least `level` (lock-free); a level already reached is only read,
        never written, so voices asking on every render call write nothing. */
    void want(int n, int level) noexcept
    {
        auto& w = wanted[(size_t)n];
        int now = w.load(std::memory_order_relaxed);
        while (now < level &&
               !w.compare_exchange_weak(now, level, std::memory_order_release, std::memory_order_relaxed))
        {
        }
    }

    std::array<std::atomic<const Wavetable*>, kTables> ready;
    std::array<std::atomic<int>, kTables> wanted;

private:
    /** The lowest-numbered unbuilt table of the highest want, or -1 when none is wanted. */
    int next() const noexcept
    {
        int best = -1, bestLevel = kNotWanted;
        for (int n = 0; n < kTables; ++n)
        {
            const int level = wanted[(size_t)n].load(std::memory_order_acquire);
            if (level > bestLevel && ready[(size_t)n].load(std::memory_order_acquire) == nullptr)
            {
                best = n;
                bestLevel = level;
            }
        }
        return best;
    }

    void run() override
    {
        // A request from the message thread notify()s and ends the wait at once; a voice on the audio
        // thread can't (notifying takes a lock), so the builder looks again after a while: soon after
        // it last had work, then less and less often, so an idle bank costs next to nothing.
        int idleMs = kFirstLookMs;
        while (!threadShouldExit())
        {
            if (const int n = next(); n >= 0)
            {
                install(n, buildOne(n));
                idleMs = kFirstLookMs;
            }
            else
            {
                wait(idleMs);
                idleMs = juce::jmin(kLastLookMs, idleMs * 2);
            }
        }
    }

    static constexpr int kFirstLookMs = 30, kLastLookMs = 480;

    std::array<std::unique_ptr<Wavetable>, kTables> tables;
    std::mutex tablesLock;
};

std::mutex bankLock; // guards bankRefs and the bank's creation and destruction
int bankRefs = 0;
std::atomic<Bank*> bankPtr{nullptr};

int clampTable(int n)
{
    return juce::jlimit(0, kTables - 1, n);
}
} // namespace

WavetableBank::Handle::Handle()
{
    const std::lock_guard<std::mutex> sl(bankLock);
    if (bankRefs == 0)
    {
        auto bank = std::make_unique<Bank>();
        bank->install(0, Bank::buildOne(0)); // table 0 exists before anyone can see the bank
        bank->startThread(juce::Thread::Priority::low);
        bankPtr.store(bank.release(), std::memory_order_release);
    }
    ++bankRefs; // counted only once the bank is there
}

WavetableBank::Handle::~Handle()
{
    const std::lock_guard<std::mutex> sl(bankLock);
    if (--bankRefs > 0)
        return;
    delete bankPtr.exchange(nullptr, std::memory_order_acq_rel);
}

const Wavetable* WavetableBank::get(int n) noexcept
{
    auto* bank = bankPtr.load(std::memory_order_acquire);
    if (bank == nullptr)
        return nullptr;
    n = clampTable(n);
    if (const auto* table = bank->ready[(size_t)n].load(std::memory_order_acquire))
        return table;
    // No notify() here: waking the builder takes its event's mutex, which the
    // audio thread must never touch. The builder polls every 30 ms.
    bank->want(n, kPlayed); // a voice is playing table 0 in its place
    return bank->ready[0].load(std::memory_order_acquire);
}

void WavetableBank::request(int n, bool played)
{
    auto* bank = bankPtr.load(std::memory_order_acquire);
    if (bank == nullptr || isReady(n))
        return;
    bank->want(clampTable(n), played ? kPlayed : kWanted);
    bank->notify();
}

bool WavetableBank::await(const std::bitset<kTables>& tables, int timeoutMs)
{
    for (int n = 0; n < kTables; ++n)
        if (tables[(size_t)n])
            request(n, true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        bool all = true;
        for (int n = 0; n < kTables && all; ++n)
            all = !tables[(size_t)n] || isReady(n);
        if (all)
            return true;
        if (bankPtr.load(std::memory_order_acquire) == nullptr ||
            std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(250)); // a table takes milliseconds to build
    }
}

bool WavetableBank::isReady(int n) noexcept
{
    auto* bank = bankPtr.load(std::memory_order_acquire);
    return bank != nullptr && bank->ready[(size_t)clampTable(n)].load(std::memory_order_acquire) != nullptr;
}

} // namespace kv
