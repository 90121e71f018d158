// Card listing answers, FAT dates, names and the sound files of a header.
#include <gtest/gtest.h>

#include "devlink/card.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Checks how card answers become a folder list and how file names and recording headers are taken
// apart. Listing tests pass each answer through parse_card_entry and hand the result to
// card_listing::add, whose folders are then inspected by position. Path tests run tables of names
// in which a double-byte character contains the byte value of a backslash. Header tests collect
// sound file names from text in memory and then from a temporary file, with unacceptable names
// reported apart from the accepted ones.
TEST(CmdCard, EntryAnswers) {
    auto e = parse_card_entry("20,C:\\DATA,TEST0001.DAT,1F4,4A21,6C2F");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->attribute, 0x20u);
    EXPECT_EQ(e->folder, "C:\\DATA");
    EXPECT_EQ(e->name, "TEST0001.DAT");
    // The size field is hex: 1F4 is 500.
    EXPECT_EQ(e->size, 500u);
    // An answer needs six fields and a name that isn't empty. Otherwise the optional is empty, so
    // test it before use.
    EXPECT_FALSE(parse_card_entry("20,C:\\,X.DAT,1,2"));
    EXPECT_FALSE(parse_card_entry("20,C:\\,,1,2,3"));
    EXPECT_FALSE(parse_card_entry("NG"));
    EXPECT_FALSE(parse_card_entry(""));
    // Other attribute texts are entries the listing ignores, not malformed answers.
    for (const char* other : {"zz,C:\\,X.DAT,1,2,3", "8,C:\\,X,0,0,0", "020,C:\\,X.DAT,1,2,3", "40,C:\\,X,0,0,0"}) {
        // The attribute is matched as text, not as a number: "8" and "020" give 0 here, although
        // "08" and "20" are accepted in the listing test.
        auto o = parse_card_entry(other);
        ASSERT_TRUE(o) << other;
        EXPECT_EQ(o->attribute, 0u) << other;
    }
}

TEST(CmdCard, FatDateKeepsTheStoredSecond) {
    // The date word holds year - 1980, month and day in 7, 4 and 5 bits: 0x4A21 is 37, 1, 1. The
    // time word 0x6C2F is 13, 33, 15. FAT counts seconds in steps of two, but the stored 15 is
    // shown as it is, not as 30.
    EXPECT_EQ(fat_date_text(0x4A21, 0x6C2F), "2017/01/01 13:33:15");
    EXPECT_EQ(fat_date_text((37u << 9) | (1u << 5) | 1u, (13u << 11) | (33u << 5) | 15u), "2017/01/01 13:33:15");
    EXPECT_EQ(fat_date_text(0x14A21, 0), "2017/01/01 00:00:00");  // only the low 16 bits count
}

TEST(CmdCard, RelativePaths) {
    // The drive part is dropped and a path that remains gets a closing backslash, so a file name
    // can be appended directly. The root, a bare drive and an empty text all give "".
    EXPECT_EQ(relative_card_path("C:\\"), "");
    EXPECT_EQ(relative_card_path("C:\\DATA"), "DATA\\");
    EXPECT_EQ(relative_card_path("C:\\DATA\\SUB"), "DATA\\SUB\\");
    EXPECT_EQ(relative_card_path("C:"), "");
    EXPECT_EQ(relative_card_path(""), "");
}

TEST(CmdCard, ListingBuildsFoldersAndRecordingFiles) {
    card_listing l;
    for (const char* r : {
             "20,C:\\,ROOT.DAT,10,4A21,0",
             "10,C:\\,DATA,0,4A21,0",
             "20,C:\\DATA,x.DAT,20,4A21,6C2F",
             "20,C:\\DATA,y.Dat,20,4A21,0",
             "20,C:\\DATA,x.HDR,20,4A21,0",
             "20,C:\\DATA,noext,20,4A21,0",
             "20,C:\\DATA,z.dat,30,4A21,0",
             "20,C:\\LOST,orphan.DAT,30,4A21,0",
             "40,C:\\,ODD,0,0,0",
             "08,C:\\,VOLUME,0,0,0",
         }) {
        auto e = parse_card_entry(r);
        ASSERT_TRUE(e) << r;
        // Order matters for reading this data: the DATA folder is added before the files that
        // belong to it.
        l.add(*e);
    }
    const auto& f = l.folders();
    // The root is there without a record of its own, since ROOT.DAT finds it before any folder was
    // added. DATA and the volume entry make three. The orphan in C:\LOST creates no folder, and
    // the "40" entry adds nothing.
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].full_path, "C:\\");
    ASSERT_EQ(f[0].files.size(), 1u);
    EXPECT_STREQ(f[0].files[0].name, "ROOT.DAT");
    EXPECT_EQ(f[1].full_path, "C:\\DATA");
    EXPECT_EQ(f[1].name, "DATA");
    // Two of the five files in DATA are kept. The extension has to be "DAT" or "dat"; "Dat", "HDR"
    // and a name without a dot are left out.
    ASSERT_EQ(f[1].files.size(), 2u);
    EXPECT_STREQ(f[1].files[0].name, "x.DAT");
    EXPECT_STREQ(f[1].files[0].date, "2017/01/01 13:33:15");
    EXPECT_EQ(f[1].files[0].size, 0x20u);
    EXPECT_STREQ(f[1].files[1].name, "z.dat");
    EXPECT_EQ(f[2].full_path, "C:\\");  // the volume entry
    EXPECT_TRUE(f[2].files.empty());
}

TEST(CmdCard, FolderBelowFolderWithTrailingBackslash) {
    card_listing l;
    // Index 1 is the first added folder because the root holds index 0. The parent already ends in
    // a backslash, so no second one is inserted.
    l.add(*parse_card_entry("10,C:\\DATA\\,SUB,0,0,0"));
    EXPECT_EQ(l.folders()[1].full_path, "C:\\DATA\\SUB");
    // A folder ending in a double-byte character whose second byte is 0x5C still gets its '\\'.
    l.add(*parse_card_entry("10,C:\\\x95\x5C,SUB,0,0,0"));
    EXPECT_EQ(l.folders()[2].full_path, "C:\\\x95\x5C\\SUB");
}

TEST(CmdCard, LargeListingFindsEachFileItsFirstFolder) {
    // 50,000 folders, then 50,000 files in the last one and some in the first.
    constexpr int kFolders = 50000;
    card_listing l;
    for (int i = 0; i < kFolders; ++i) l.add(*parse_card_entry("10,C:\\,D" + std::to_string(i) + ",0,0,0"));
    const std::string last = "C:\\D" + std::to_string(kFolders - 1);
    // The last folder is the worst case for a search from the front: 50,000 files times 50,000
    // folders would be 2.5 billion path comparisons. No time limit is checked, so a slow lookup
    // shows only as a long run.
    for (int i = 0; i < 50000; ++i) l.add(*parse_card_entry("20," + last + ",F" + std::to_string(i) + ".DAT,1,0,0"));
    l.add(*parse_card_entry("20,C:\\D0,A.DAT,1,0,0"));
    // A second folder record with the same path: files keep going to the first.
    l.add(*parse_card_entry("10,C:\\,D0,0,0,0"));
    l.add(*parse_card_entry("20,C:\\D0,B.DAT,1,0,0"));
    const auto& f = l.folders();
    // The two extra folders are the root at index 0 and the repeated D0 at the end. The root also
    // shifts the others by one, so D0 is at 1 and the last numbered folder is at kFolders.
    ASSERT_EQ(f.size(), static_cast<size_t>(kFolders) + 2);
    ASSERT_EQ(f[kFolders].files.size(), 50000u);
    EXPECT_STREQ(f[kFolders].files[49999].name, "F49999.DAT");
    ASSERT_EQ(f[1].files.size(), 2u);
    EXPECT_STREQ(f[1].files[1].name, "B.DAT");
    // The repeated record gets an entry of its own, but B.DAT, added after it, went to the first
    // D0.
    EXPECT_TRUE(f.back().files.empty());
}

// "\x95\x5C" is one double-byte character whose second byte has the value of '\'.
TEST(CmdCard, CardAndPcNames) {
    struct Case {
        const char* name;
        // When ok is false the split has to return nothing, and base and folder are not compared.
        bool ok;
        const char* base;
        const char* folder;
    };
    // base is the whole name without its extension, and folder runs up to and including the last
    // separator. A card name may lack a folder, but it needs a dot with something before it.
    const Case card_cases[] = {
        {"DATA\\TEST0001.dat", true, "DATA\\TEST0001", "DATA\\"},
        {"T1.hdr", true, "T1", ""},
        {"NODOT", false, "", ""},
        {".hdr", false, "", ""},
        {"\x95\x5C.DAT", true, "\x95\x5C", ""},
        {"DATA\\\x95\x5C.DAT", true, "DATA\\\x95\x5C", "DATA\\"},
        {"\x95\x5C\\T1.DAT", true, "\x95\x5C\\T1", "\x95\x5C\\"},
    };
    for (const Case& c : card_cases) {
        SCOPED_TRACE(c.name);
        auto s = split_card_name(c.name);
        ASSERT_EQ(s.has_value(), c.ok);
        if (!s) continue;
        EXPECT_EQ(s->base, c.base);
        EXPECT_EQ(s->folder, c.folder);
    }

    // PC paths differ from card names in that a folder is required, so a bare "T1.hdr" is refused.
    const Case pc_cases[] = {
        {"/home/u.name/rec/T1.hdr", true, "/home/u.name/rec/T1", "/home/u.name/rec/"},
        // Without '/', the '\' separators become '/'.
        {"C:\\rec\\T1.hdr", true, "C:/rec/T1", "C:/rec/"},
        {"copy\\T4.hdr", true, "copy/T4", "copy/"},
        {"\x95\x5C\\T1.hdr", true, "\x95\x5C/T1", "\x95\x5C/"},
        {"dir\\\x95\x5C.hdr", true, "dir/\x95\x5C", "dir/"},
        {"\x95\x5C.hdr", false, "", ""},  // a character, not a folder
        // With '/', only '/' separates.
        {"/tmp/a\\b/T1.hdr", true, "/tmp/a\\b/T1", "/tmp/a\\b/"},
        {"/tmp/x\\T1.hdr", true, "/tmp/x\\T1", "/tmp/"},
        {"T1.hdr", false, "", ""},                // no folder
        {"/home/u.name/rec/T1", false, "", ""},  // the dot is not in the file name
        {"/tmp/.hdr", false, "", ""},
    };
    for (const Case& c : pc_cases) {
        SCOPED_TRACE(c.name);
        auto s = split_pc_path(c.name);
        ASSERT_EQ(s.has_value(), c.ok);
        if (!s) continue;
        EXPECT_EQ(s->base, c.base);
        EXPECT_EQ(s->folder, c.folder);
    }
}

TEST(CmdCard, SoundFilesOfAHeader) {
    // The name is the third comma field of a MARK line. "wave" in the channel line and "wav" in
    // the memo texts must not be picked up, and MARK 200 has an empty name field that adds
    // nothing.
    const char* hdr =
        "VERSION 1\r\n"
        "CH1 RANGE=10V,FILTER=OFF,NAME=wave,MIN=0.000,MAX=1.000,FMT=0\r\n"
        "MARK 100,00:00:01,voice1.wav,first\r\n"
        "MARK 200,00:00:02,,no memo file wav\r\n"
        "MARK 300,00:00:03,VOICE2.WAV,second wav\r\n"
        "MARK 400,00:00:04,VOICE3.WAV,upper-case name only\r\n"
        "END 400\r\n";
    header_sound_files s = sound_files_in_header(hdr);
    EXPECT_EQ(s.names, (std::vector<std::string>{"voice1.wav", "VOICE2.WAV", "VOICE3.WAV"}));
    EXPECT_TRUE(s.refused.empty());

    using namespace std::string_literals;
    // These names hold a separator, a drive colon, ".." or a control character. The s suffix keeps
    // the full length of the literal; without it, the text with \0 would end at that byte and the
    // case would test something else.
    for (const std::string& evil : {"MARK 1,t,..\\evil.wav,m"s, "MARK 1,t,/etc/evil.wav,m"s, "MARK 1,t,C:evil.wav,m"s,
                                    "MARK 1,t,sub/evil.wav,m"s, "MARK 1,t,..wav.wav,m"s, "MARK 1,t,a\0b.wav,m"s,
                                    "MARK 1,t,a\rb.wav,m"s, "MARK 1,t,a\x1F.wav,m"s, "MARK 1,t,a\x7F.wav,m"s,
                                    "MARK 1,t,\tv.wav,m"s}) {
        header_sound_files e = sound_files_in_header(evil);
        EXPECT_FALSE(e.refused.empty()) << evil;
        EXPECT_TRUE(e.names.empty()) << evil;
    }
    EXPECT_TRUE(is_bare_file_name("voice.wav"));
    EXPECT_TRUE(is_bare_file_name("\x95\x5C.wav"));  // a double-byte name, no folder
    EXPECT_FALSE(is_bare_file_name(""));
    EXPECT_FALSE(is_bare_file_name("a\\b.wav"));
}

TEST(CmdCard, HeaderFileReadLineByLine) {
    // mkstemp replaces the six X in place, so this has to be a writable array, not a pointer to a
    // literal.
    char path[] = "/tmp/qv580hdr.XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed; the streams below open the file again by path.
    close(fd);
    {
        // The inner block destroys the stream at its end, which flushes and closes the file before
        // it is read back.
        std::ofstream f(path, std::ios::binary);
        f << "MARK 1,t,a.wav,m\r\n";
        f << std::string(3 * 1024 * 1024, 'w') << "\r\n";  // a very long line without names
        // The name comes before a memo of 200,000 characters, so it has to be found however long
        // its line is.
        f << "MARK 2,t,b.wav," << std::string(200000, 'm') << "\r\n";
        f << "MARK 3,t,c.wav,last line without a line feed";
    }
    auto s = read_copied_header(path);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->names, (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    EXPECT_TRUE(s->refused.empty());
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << "MARK 1,t,a.wav,m\nMARK 2,t,..\\b.wav,m\nMARK 3,t,c.wav,m\n";
    }
    s = read_copied_header(path);
    ASSERT_TRUE(s);
    // One unacceptable name is enough to fill refused, even with good names before and after it.
    // It holds the name as written in the header.
    EXPECT_EQ(s->refused, "..\\b.wav");
    std::remove(path);
    // A file that can't be opened gives an empty optional, which differs from a header that simply
    // lists no sound files.
    EXPECT_FALSE(read_copied_header(path));
}

}  // namespace
