// Change records and look-alike names planted in a folder, as someone who can only put
// files there would plant them, and a snapshot of a folder tree to prove that nothing in
// it changed.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestFiles.h"

namespace qvtest {

// One step of a change record as the program writes it.
struct SPlantedStep {
    char kind = 'R';   // 'R', 'A' or 'D'
    std::string from, to, keep;
    unsigned long long dev = 0, ino = 0, keepDev = 0, keepIno = 0;
    unsigned long long size = 0, keepSize = 0;
};

using SEntryId = std::pair<unsigned long long, unsigned long long>;

inline SPlantedStep PlantedStep(char kind, std::string from, std::string to, std::string keep = {},
                                SEntryId id = {1, 1}, SEntryId keepId = {0, 0})
{
    SPlantedStep s;
    s.kind = kind;
    s.from = std::move(from);
    s.to = std::move(to);
    s.keep = std::move(keep);
    s.dev = id.first;
    s.ino = id.second;
    s.keepDev = keepId.first;
    s.keepIno = keepId.second;
    return s;
}

inline constexpr const char* kChangeRecordHead = "QV580 FILE CHANGE 3\n";

// Device and inode of the entry itself (a link is not followed); {0, 0} when missing.
inline SEntryId EntryId(const std::filesystem::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {0, 0};
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

// The part of a change record that its seal covers, of a change in the folder of
// identity `folder`: the head, the folder's two NUL-ended fields and ten per step.
inline std::string ChangeRecordBody(SEntryId folder, const std::vector<SPlantedStep>& steps,
                                    const std::string& head = kChangeRecordHead)
{
    std::string out = head;
    auto field = [&](const std::string& f) {
        out += f;
        out += '\0';
    };
    field(std::to_string(folder.first));
    field(std::to_string(folder.second));
    for (const SPlantedStep& s : steps) {
        field(std::string(1, s.kind));
        field(s.from);
        field(s.to);
        field(s.keep);
        for (unsigned long long n : {s.dev, s.ino, s.size, s.keepDev, s.keepIno, s.keepSize}) field(std::to_string(n));
    }
    return out;
}

// The whole record: the body, its seal line (no valid seal by default, as anyone but the
// user's program writes it) and "END\n".
inline std::string ChangeRecordText(const std::string& body, const std::string& sealHex = std::string(64, '0'),
                                    bool end = true)
{
    return body + "SEAL " + sealHex + "\n" + (end ? "END\n" : "");
}

// The id of a process that has ended (and been reaped).
inline long GoneProcessId()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<long>(child);
}

// Every entry under root by its path: its kind and bytes, a link's target, a folder's
// mark; equal snapshots mean nothing under root was added, removed, moved or changed.
inline std::map<std::string, std::string> TreeSnapshot(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(root, ec))) return out;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path p = it->path();
        const std::string key = fs::relative(p, root, ec).string();
        const fs::file_status st = fs::symlink_status(p, ec);
        if (fs::is_symlink(st))
            out[key] = "link:" + fs::read_symlink(p, ec).string();
        else if (fs::is_directory(st))
            out[key] = "folder";
        else
            out[key] = "file:" + ReadWholeFile(p);
    }
    return out;
}

inline void PutFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// An own temporary name of process pid.
inline std::string OwnTempName(const std::string& base, long pid, const std::string& rnd = "bbbbbb")
{
    return "." + base + ".qv580." + std::to_string(pid) + "-" + rnd + ".tmp";
}

// What PlantRecordsAndLookAlikes put into a folder (names in it).
struct SPlanted {
    std::vector<std::string> records;      // change records that would reach outside
    std::vector<std::string> lookAlikes;   // files of other programs, earlier versions, the user
};

// Plants into folder change records of process pid (gone) that name files of `outside`
// (created there when missing) by absolute paths, "..", a link in the folder, and a file
// of the user's, and names that look like the program's own temporaries but are not.
inline SPlanted PlantRecordsAndLookAlikes(const std::filesystem::path& folder, const std::filesystem::path& outside,
                                          long pid)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    fs::create_directories(outside);
    for (const char* v : {"victimA.txt", "victimB.txt"})
        if (!fs::exists(outside / v)) PutFile(outside / v, std::string("outside: ") + v);
    PutFile(folder / "notes.txt", "the user's notes");
    PutFile(folder / "results.csv", "the user's results");
    PutFile(folder / "r.hdr", "the user's header");
    PutFile(folder / OwnTempName("n.hdr", pid, "zzzzzz"), "planted");
    std::error_code ec;
    fs::create_symlink(outside, folder / "lnk", ec);
    SPlanted out;
    const SPlantedStep notDone = PlantedStep('R', OwnTempName("n.hdr", pid, "zzzzzz"), "r.hdr", {}, {7, 7}, {0, 0});
    const std::vector<std::vector<SPlantedStep>> records = {
        {PlantedStep('R', OwnTempName("n.hdr", pid), "r.hdr", (outside / "victimA.txt").string(), EntryId(folder / "r.hdr"),
              EntryId(outside / "victimA.txt"))},
        {PlantedStep('R', "stolen.txt", (outside / "victimB.txt").string(), {}, EntryId(outside / "victimB.txt"), {0, 0}),
         notDone},
        {PlantedStep('R', OwnTempName("n.hdr", pid), "r.hdr", "../" + outside.filename().string() + "/victimA.txt",
              EntryId(folder / "r.hdr"), EntryId(outside / "victimA.txt"))},
        {PlantedStep('R', OwnTempName("n.hdr", pid), "r.hdr", "lnk/victimB.txt", EntryId(folder / "r.hdr"),
              EntryId(outside / "victimB.txt"))},
        {PlantedStep('R', OwnTempName("n.hdr", pid), "r.hdr", "notes.txt", EntryId(folder / "r.hdr"),
              EntryId(folder / "notes.txt"))},
        // A put-back: undone, the user's file would go to a temporary name of the gone
        // process, which the sweep takes.
        {PlantedStep('R', OwnTempName("results.csv", pid), "results.csv", {}, EntryId(folder / "results.csv")),
         notDone},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string name = ".qv580-change." + std::to_string(pid) + "-aaaaa" + std::to_string(i) + ".rec";
        PutFile(folder / name, ChangeRecordText(ChangeRecordBody(EntryId(folder), records[i])));
        out.records.push_back(name);
    }
    // The user's results change after the records were written (the same file).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PutFile(folder / "results.csv", "the user's results, saved again");
    out.lookAlikes = {".notes.2023-backup.tmp", ".editor.conf.31998-Backup.tmp", "QV580CTLbackup", "QV580CTLa1B2c3",
                      "." + std::string("rec.hdr.") + std::to_string(pid) + "-eeeeee.tmp"};
    for (const std::string& n : out.lookAlikes) PutFile(folder / n, "not the program's: " + n);
    fs::create_directories(folder / ".photos.31999-saved1.tmp");
    PutFile(folder / ".photos.31999-saved1.tmp" / "picture.jpg", "a picture");
    out.lookAlikes.push_back(".photos.31999-saved1.tmp/picture.jpg");
    return out;
}

} // namespace qvtest
