// Card sets for simulated recorders: cards made from a card type with sensible ranges, filters
// and signals, and named sets of them.
//
//   rec.setCardSet(*qvsim::SimCardSetPreset("bridge"));
//   auto slots = qvsim::SimCardSetPreset("mixed").value();
//   slots.push_back(qvsim::SimMakeCard(7, 7, 4));          // one more bridge card in slot 7
//
// Presets:
//   default  voltage (1) and strain (19) card, the recorder's own default
//   mixed    voltage 1, strain 3, F/V 5, bridge 7, ICP 18, voltage/strain 19
//   all      one card of each type 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 18, 19
//   fv       two F/V cards of 10 items (6 channels); the second counts pulses (PL, 32-bit)
//   can      voltage, CAN-P (11), CAN-Q (10) and CAN-Q FD (12) with their databases
//   gps      GPS/inertial card (8) of 64 channels and a voltage card
//   bridge   bridge 7, voltage/strain 19, voltage 1 (not balanceable), bridge 7 all off
//   type10   voltage and two CAN-Q cards of type 10 (16 and 8 items)
// Slot ids are 100 x position + card type (slot 3 with a type-7 card has id 307), so that
// they never equal slot numbers.
#pragma once

#include "sim/SimConfig.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvsim {

// A card of the given type in a slot position, `channels` channel items (0: the type's usual
// count), all channels on unless the type says otherwise (F/V second words stay off).
SimSlot SimMakeCard(int position, int cardType, int channels = 0);

std::vector<std::string> SimCardSetPresetNames();
std::optional<std::vector<SimSlot>> SimCardSetPreset(std::string_view name);

// A card set written as text, one item a line ('#' starts a comment):
//   preset <name>                        the slots of a preset (more lines may follow)
//   slot <position> <type> [<channels>] [id=<id>] [off]
// nullopt with a message in *error when a line cannot be read.
std::optional<std::vector<SimSlot>> SimParseCardSet(std::string_view text, std::string* error = nullptr);

// One line per slot: "slot 3: type 7 id 307 'QT27-BR4' 4 channels (3 on)".
std::vector<std::string> SimDescribeCardSet(const std::vector<SimSlot>& slots);

}  // namespace qvsim
