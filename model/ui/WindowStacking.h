// Top-level windows and the window manager. A window manager that has not taken a window
// yet (it maps windows some time after the program shows them) stacks a dialog shown over
// it below it once it takes it: a dialog of the start-up waits for its parent first, and
// comes to the front with the focus once it is shown.
#pragma once

class wxTopLevelWindow;

// Whether the window is mapped on the screen (by the window manager, when one runs).
// True where the toolkit cannot tell.
bool IsMappedOnScreen(wxTopLevelWindow* window);
// Runs events until the window is mapped on the screen, at most timeoutMs; true when it is.
bool WaitUntilMappedOnScreen(wxTopLevelWindow* window, int timeoutMs);
// Raises the window (the window manager gives it the focus) each time it is shown, after
// its own show handlers.
void RaiseWhenShown(wxTopLevelWindow* window);
// The window that holds the input now: the topmost modal window, the toolkit's own
// message boxes included (nullptr when none does or the toolkit cannot tell).
void* ModalInputHolder();
// Makes window (not shown yet) a modal window above `above` (a ModalInputHolder; null:
// none): it is stacked over it and takes the input from it while it is shown, also
// Escape. What the toolkit cannot do is left undone.
void TakeModalInput(wxTopLevelWindow* window, void* above);
// Gives the input back to the window it was taken from (before window is hidden).
void ReleaseModalInput(wxTopLevelWindow* window);
