/*
 * Holds the one shared dialog table, created empty on first use.
 */
#include "app/logic/DocDialogs.h"

SDocDialogs& DocDialogs()
{
    static SDocDialogs dialogs;
    return dialogs;
}
