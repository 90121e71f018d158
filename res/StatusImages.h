// The 16 x 16 images of the monitor frame's state and mode panes, drawn by the program
// (XPM, the background transparent): 140 remote mode, 142 ARMED, 143 HDD ACQ, 144 CARD ACQ,
// 145 HDD+CARD ACQ, 146 IDLE, 147 BAL, 148 monitoring, 150 voice memo, 151 Pause.
#pragma once

namespace qvres {

// The XPM of a pane bitmap id; nullptr for any other id.
const char* const* StatusBitmapXpm(int id);

} // namespace qvres
