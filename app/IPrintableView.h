// A view that prints its document (the condition view with its channel grid). The
// document offers Print and Print Preview only while it has such a view: the
// framework's printing of any other view would give a blank page.
#pragma once

class IPrintableView {
public:
    virtual ~IPrintableView() = default;
};
