// Opens and closes the X display once; Xlib prints its reason on stderr when it cannot.
// Kept apart: Xlib's macros clash with the program's names.
#include "tests/support/gui/GuiTest.h"

#ifdef QV_HAVE_XLIB
#include <X11/Xlib.h>
#endif

namespace guitest {

bool ProbeXDisplay() {
#ifdef QV_HAVE_XLIB
    if (Display* d = XOpenDisplay(nullptr)) {
        XCloseDisplay(d);
        return true;
    }
#endif
    return false;
}

} // namespace guitest
