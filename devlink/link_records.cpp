/*
 * Allocates the arrays a link gives to its caller and keeps owning them, in one list per element
 * type under a shared mutex. When a list grows, only the owning pointers move, so arrays handed
 * out earlier keep their addresses.
 */
#include "devlink/link_records.h"

#include <algorithm>

namespace {

template <class T>
T* add_array(std::vector<std::unique_ptr<T[]>>& list, std::size_t n) {
    // Value-initialised: every byte zero. At least one element, so the pointer is never null.
    list.push_back(std::unique_ptr<T[]>(new T[std::max<std::size_t>(n, 1)]()));
    return list.back().get();
}

}  // namespace

SSigConChInfo* handed_out_arrays::new_items(std::size_t n) {
    std::lock_guard<std::mutex> g(mutex);
    return add_array(items, n);
}

SDataDirInfo* handed_out_arrays::new_dirs(std::size_t n) {
    std::lock_guard<std::mutex> g(mutex);
    return add_array(dirs, n);
}

SDataFileInfo* handed_out_arrays::new_files(std::size_t n) {
    std::lock_guard<std::mutex> g(mutex);
    return add_array(files, n);
}

// Every pointer handed out before this call dangles afterwards.
void handed_out_arrays::free_all() {
    std::lock_guard<std::mutex> g(mutex);
    items.clear();
    dirs.clear();
    files.clear();
}

// Counts arrays, not elements: new_items(5) adds one.
std::size_t handed_out_arrays::count() const {
    std::lock_guard<std::mutex> g(mutex);
    return items.size() + dirs.size() + files.size();
}
