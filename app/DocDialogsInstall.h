// Installs the dialogs and recorder calls the document's service commands open
// (app/logic/DocDialogs.h): the CAN setting dialogs, the XCP start, the clock, balance-channel
// and advanced trigger dialogs; and the File Transfer's calibrator.
#pragma once

void InstallDocumentDialogs();
