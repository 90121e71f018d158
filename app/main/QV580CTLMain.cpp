// Entry point of QV580CTL.
#include "app/CQV580CtlApp.h"

wxIMPLEMENT_APP(CQV580CtlApp);
