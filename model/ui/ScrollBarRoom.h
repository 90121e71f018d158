// The room a window's scroll bars need. Under GTK a scroll bar given less than its
// minimum length is drawn wrongly and the toolkit complains on stderr, so windows with
// scroll bars are never made smaller than this, also while a pane is dragged narrow.
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

// The smallest size of the window at which its scroll bars (those the toolkit made for
// it) fit: the length the horizontal one needs beside the vertical one, and the other
// way round; (0, 0) for a window without them and on other toolkits.
wxSize ScrollBarsMinSize(wxWindow* window);

// size, grown where it is smaller than ScrollBarsMinSize(window).
wxSize WithScrollBarRoom(wxWindow* window, const wxSize& size);
