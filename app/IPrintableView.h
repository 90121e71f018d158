// A view that prints its document (the condition view with its channel grid). The
// document offers Print and Print Preview only while it has such a view: the
// framework's printing of any other view would give a blank page. The document's
// Print and Print Preview commands go to it, whichever of the document's frames is
// active.
#pragma once

class IPrintableView {
public:
    virtual ~IPrintableView() = default;
    // Prints through the print dialog, or opens the print preview.
    virtual void PrintDocument(bool preview) = 0;
};
