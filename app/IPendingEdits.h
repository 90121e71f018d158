// A view with typed input that is stored only when its control loses the focus (the
// condition frame's file name). The document asks its views to store such input
// before a command sends, saves or arms; false refuses the command.
#pragma once

class IPendingEdits {
public:
    virtual ~IPendingEdits() = default;
    virtual bool CommitPendingEdits() = 0;
};
