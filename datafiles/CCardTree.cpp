/*
 * Builds a folder tree from the card's folder records and keeps one selected item. Items live in
 * one vector and name their parent and children by index, with the root at 0. Build walks each
 * record's path from the root, letting Child find or add an item for each piece, and Select hands
 * back the record index stored at the chosen item.
 */
#include "datafiles/CCardTree.h"

#include "model/NumText.h"

#include <cstring>

void CCardTree::Clear()
{
    m_Items.clear();
    m_Selected = -1;
}

int CCardTree::Child(int item, const std::string& text)
{
    for (int c : m_Items[static_cast<std::size_t>(item)].children)
        if (m_Items[static_cast<std::size_t>(c)].text == text) return c;
    SCardTreeItem n;
    n.text = text;
    n.parent = item;
    m_Items.push_back(std::move(n));
    const int index = static_cast<int>(m_Items.size() - 1);
    // The parent is looked up again by index because push_back may have moved the items.
    m_Items[static_cast<std::size_t>(item)].children.push_back(index);
    return index;
}

void CCardTree::Build(const SDataInfo& status, const std::string* reselect)
{
    Clear();
    SCardTreeItem root;
    root.text = kRootText;
    root.image = 0;
    m_Items.push_back(std::move(root));
    int remembered = -1;
    // Without a record array the count is taken as 0, which leaves just the root.
    const std::uint32_t count = status.dirs ? status.dir_count : 0;
    for (std::uint32_t d = 0; d < count; ++d) {
        const SDataDirInfo& dir = status.dirs[d];
        // The length is bounded by the array size, so a path filling it without a terminator is
        // still read correctly.
        const std::string rel(dir.rel_path, strnlen(dir.rel_path, sizeof dir.rel_path));
        const std::string_view path = TrimLeft(rel);
        if (path.empty()) {
            m_Items[0].dirIndex = static_cast<int>(d);
            continue;
        }
        // Pieces between the '\' separators (never the second byte of a double-byte
        // character); a trailing '\' gives a last empty piece.
        int current = 0;
        std::size_t start = 0;
        for (;;) {
            const std::size_t sep = MbFindChar(path, '\\', start);
            const std::string piece(path.substr(start, sep == std::string_view::npos ? std::string_view::npos
                                                                                     : sep - start));
            // For "DATA\SUB\" the pieces are "DATA", "SUB" and an empty one, which puts the record
            // on SUB.
            if (TrimLeft(piece).empty()) {
                m_Items[static_cast<std::size_t>(current)].dirIndex = static_cast<int>(d);
                // The comparison takes the path with its leading white space, not the trimmed one.
                if (reselect && *reselect == rel) remembered = current;
                break;
            }
            current = Child(current, piece);
            if (sep == std::string_view::npos) break;
            start = sep + 1;
        }
    }
    m_Selected = remembered >= 0 ? remembered : 0;
}

int CCardTree::Select(int item)
{
    if (item < 0 || item >= static_cast<int>(m_Items.size())) {
        m_Selected = -1;
        return -1;
    }
    m_Selected = item;
    return m_Items[static_cast<std::size_t>(item)].dirIndex;
}
