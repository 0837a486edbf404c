#pragma once

// What every check of the plug-in's output asks of one sample: that a host can take it.

#include <cmath>

namespace testing_support
{

/** Finite, not subnormal, and within the soft clip's range of -1 to 1. */
inline bool safeSample(float x)
{
    return std::isfinite(x) && std::fpclassify(x) != FP_SUBNORMAL && std::abs(x) <= 1.0f;
}

} // namespace testing_support
