#pragma once

// Marks a stretch of code as real-time for RealtimeSanitizer: inside it, any
// allocation, free, mutex lock, condition wait, sleep or file call is reported
// and ends the program. Only builds configured with ORLUNE_RTSAN link the
// sanitizer's runtime and define the macro; everywhere else the scope is empty.
//
//   void processBlock (...) { ORLUNE_REALTIME_SCOPE; ... }
//   ORLUNE_REALTIME_SCOPE_IF (! isNonRealtime());   // an offline block is not real-time

#if ORLUNE_RTSAN

extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();

namespace tess
{
struct RealtimeScope
{
    explicit RealtimeScope(bool realtime = true) : on(realtime)
    {
        if (on)
            __rtsan_realtime_enter();
    }
    ~RealtimeScope()
    {
        if (on)
            __rtsan_realtime_exit();
    }
    const bool on;
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;
};
} // namespace tess

#define ORLUNE_REALTIME_SCOPE const tess::RealtimeScope orluneRealtimeScope
#define ORLUNE_REALTIME_SCOPE_IF(realtime) const tess::RealtimeScope orluneRealtimeScope(realtime)

#else

#define ORLUNE_REALTIME_SCOPE static_cast<void>(0)
#define ORLUNE_REALTIME_SCOPE_IF(realtime) static_cast<void>(0)

#endif
