#pragma once

// Which wavetables a session and its sounding voices play, so that offline
// renders can wait for them and the bank can build them before the rest.

#include "plugin/SeqEngine.h"
#include "plugin/SeqModel.h"
#include "wavetables/Wavetables.h"

#include <bitset>

namespace tess
{

using TableSet = std::bitset<kv::WavetableBank::kTables>;

/** The tables the instruments of the current pattern and of every stored scene play. */
TableSet sessionTables(const Project& pr);

/** The tables the engine's sounding voices play; reads only the voices. */
TableSet voiceTables(const Engine& e);

/** Asks the bank to build these tables before all others, without waiting. */
void requestPlayed(const TableSet& set);

} // namespace tess
