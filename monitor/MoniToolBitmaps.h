// The 16 x 16 images of the monitor toolbar and the Control Panel, drawn in code: a
// coloured face with a short sign per command.
#pragma once

#include <wx/bitmap.h>

wxBitmap MoniToolBitmap(int commandId);
