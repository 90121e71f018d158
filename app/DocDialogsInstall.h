// Installs the dialogs and recorder calls the document's service commands open
// (app/logic/DocDialogs.h): the CAN setting dialogs, the XCP start, the clock dialog and the
// balance-channel dialog.
#pragma once

void InstallDocumentDialogs();
