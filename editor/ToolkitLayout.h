// Makes the toolkit apply the sizes the program gave a window.
//
// Under GTK 3 a relayout asked for while the toolkit allocates sizes can be lost, and
// the window then never lays out again: wxWidgets sets a scrolled window's canvas size
// from its size events, which GTK sends while it allocates. The top-level window then
// keeps a stale "needs measuring" mark, and every later relayout of its children stops
// there: an in-place editor shown afterwards keeps no size (it is never drawn) and a
// splitter pane dragged open keeps its old width on the screen.
#pragma once

class wxWindow;

// Measures the window's top-level window again (which clears the stale marks along
// the way) and asks for a relayout of the window. Nothing happens on other toolkits.
void ApplyToolkitLayout(wxWindow* window);

// Whether the toolkit has given the window the size the program gave it; true on
// other toolkits.
bool IsLaidOutByToolkit(wxWindow* window);
