// The card folders of the File Transfer as a tree under the root item "Memory Card",
// built from the card status: each folder record hangs at the item its path below the
// card root names ("DATA\SUB\" -> Memory Card / DATA / SUB). Items refer to the records
// by index only; a new card scan means a new tree (reselected by path).
#pragma once

#include <string>
#include <vector>

#include "devlink/qv580dll.h"

struct SCardTreeItem {
    std::string text;            // card text (narrow code page)
    int image = 1;               // 0 memory card, 1 folder
    int dirIndex = -1;           // the folder record carried, -1 none
    int parent = -1;             // -1 for the root
    std::vector<int> children;   // in the order added
};

class CCardTree {
public:
    static constexpr const char* kRootText = "Memory Card";

    // Builds the tree from the card status. When reselect is given, the item of the
    // record whose path below the root equals it is selected; else (or when none) the root.
    void Build(const SDataInfo& status, const std::string* reselect);
    // No items.
    void Clear();

    bool Empty() const { return m_Items.empty(); }
    const std::vector<SCardTreeItem>& Items() const { return m_Items; }
    // Item 0 is the root; -1 when empty.
    int Root() const { return m_Items.empty() ? -1 : 0; }
    int Selected() const { return m_Selected; }
    // Makes item the selected one (-1: none); returns its record index (-1 none).
    int Select(int item);

private:
    int Child(int item, const std::string& text);
    std::vector<SCardTreeItem> m_Items;
    int m_Selected = -1;
};
