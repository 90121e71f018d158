// Installs the dialogs and recorder calls the document's service commands open
// (app/logic/DocDialogs.h): the CAN setting dialogs and the XCP start; the clock,
// balance-channel and advanced trigger dialogs; File Transfer's calibrator; and the
// condition view's live calibration dialog.
#pragma once

void InstallDocumentDialogs();
