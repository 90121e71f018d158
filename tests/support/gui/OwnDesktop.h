// Included by a test program's files: the program runs on a display of its own (Xvfb)
// with the openbox window manager, started by the GUI test main before the toolkit, so
// the X pointer and keyboard its tests move reach its windows alone, and its tests may
// run beside others.
#pragma once

#include "tests/support/gui/GuiTest.h"

namespace guitest {

inline const bool kOwnDesktop = (UseOwnDesktop(), true);

} // namespace guitest
