// The process-wide bank: one per process while any handle exists, with a
// low-priority thread that builds requested tables in index order.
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
#include <mutex>

namespace kv
{

namespace
{
constexpr int kTables = WavetableBank::kTables;

class Bank : public juce::Thread
{
public:
    Bank() : juce::Thread("KV Wavetables")
    {
        for (auto& r : ready)
            r.store(nullptr);
        for (auto& w : wanted)
            w.store(false);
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

    /** Marks table n wanted; a flag already set is only read, never written again. */
    void want(int n) noexcept
    {
        auto& w = wanted[(size_t)n];
        if (!w.load(std::memory_order_relaxed))
            w.store(true, std::memory_order_release);
    }

    std::array<std::atomic<const Wavetable*>, kTables> ready;
    std::array<std::atomic<bool>, kTables> wanted;

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            bool built = false;
            for (int n = 0; n < kTables && !threadShouldExit(); ++n)
                if (wanted[(size_t)n].load(std::memory_order_acquire) &&
                    ready[(size_t)n].load(std::memory_order_acquire) == nullptr)
                {
                    install(n, buildOne(n));
                    built = true;
                }
            if (!built)
                wait(30); // a request's notify() ends the wait at once; others are seen within 30 ms
        }
    }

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
    bank->want(n);
    return bank->ready[0].load(std::memory_order_acquire);
}

void WavetableBank::request(int n)
{
    get(n); // marks the table wanted unless it is built
    if (auto* bank = bankPtr.load(std::memory_order_acquire); bank != nullptr && !isReady(n))
        bank->notify();
}

bool WavetableBank::isReady(int n) noexcept
{
    auto* bank = bankPtr.load(std::memory_order_acquire);
    return bank != nullptr && bank->ready[(size_t)clampTable(n)].load(std::memory_order_acquire) != nullptr;
}

} // namespace kv
