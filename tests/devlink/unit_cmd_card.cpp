// Card listing answers, FAT dates, names and the sound files of a header.
#include <gtest/gtest.h>

#include "devlink/card.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

TEST(CmdCard, EntryAnswers) {
    auto e = parse_card_entry("20,C:\\DATA,TEST0001.DAT,1F4,4A21,6C2F");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->attribute, 0x20u);
    EXPECT_EQ(e->folder, "C:\\DATA");
    EXPECT_EQ(e->name, "TEST0001.DAT");
    EXPECT_EQ(e->size, 500u);
    EXPECT_FALSE(parse_card_entry("20,C:\\,X.DAT,1,2"));
    EXPECT_FALSE(parse_card_entry("20,C:\\,,1,2,3"));
    EXPECT_FALSE(parse_card_entry("NG"));
    EXPECT_FALSE(parse_card_entry(""));
    // Other attribute texts are entries the listing ignores, not malformed answers.
    for (const char* other : {"zz,C:\\,X.DAT,1,2,3", "8,C:\\,X,0,0,0", "020,C:\\,X.DAT,1,2,3", "40,C:\\,X,0,0,0"}) {
        auto o = parse_card_entry(other);
        ASSERT_TRUE(o) << other;
        EXPECT_EQ(o->attribute, 0u) << other;
    }
}

TEST(CmdCard, FatDateKeepsTheStoredSecond) {
    EXPECT_EQ(fat_date_text(0x4A21, 0x6C2F), "2017/01/01 13:33:15");
    EXPECT_EQ(fat_date_text((37u << 9) | (1u << 5) | 1u, (13u << 11) | (33u << 5) | 15u), "2017/01/01 13:33:15");
    EXPECT_EQ(fat_date_text(0x14A21, 0), "2017/01/01 00:00:00");  // only the low 16 bits count
}

TEST(CmdCard, RelativePaths) {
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
        l.add(*e);
    }
    const auto& f = l.folders();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].full_path, "C:\\");
    ASSERT_EQ(f[0].files.size(), 1u);
    EXPECT_STREQ(f[0].files[0].name, "ROOT.DAT");
    EXPECT_EQ(f[1].full_path, "C:\\DATA");
    EXPECT_EQ(f[1].name, "DATA");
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
    l.add(*parse_card_entry("10,C:\\DATA\\,SUB,0,0,0"));
    EXPECT_EQ(l.folders()[1].full_path, "C:\\DATA\\SUB");
}

TEST(CmdCard, CardAndPcNames) {
    auto c = split_card_name("DATA\\TEST0001.dat");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->base, "DATA\\TEST0001");
    EXPECT_EQ(c->folder, "DATA\\");
    auto bare = split_card_name("T1.hdr");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->base, "T1");
    EXPECT_EQ(bare->folder, "");
    EXPECT_FALSE(split_card_name("NODOT"));
    EXPECT_FALSE(split_card_name(".hdr"));

    auto p = split_pc_path("/home/u.name/rec/T1.hdr");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->base, "/home/u.name/rec/T1");
    EXPECT_EQ(p->folder, "/home/u.name/rec/");
    auto w = split_pc_path("C:\\rec\\T1.hdr");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->folder, "C:\\rec\\");
    EXPECT_FALSE(split_pc_path("T1.hdr"));                // no folder
    EXPECT_FALSE(split_pc_path("/home/u.name/rec/T1"));  // the dot is not in the file name
    EXPECT_FALSE(split_pc_path("/tmp/.hdr"));
}

TEST(CmdCard, SoundFilesOfAHeader) {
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

    for (const char* evil : {"MARK 1,t,..\\evil.wav,m", "MARK 1,t,/etc/evil.wav,m", "MARK 1,t,C:evil.wav,m",
                             "MARK 1,t,sub/evil.wav,m", "MARK 1,t,..wav.wav,m"}) {
        header_sound_files e = sound_files_in_header(evil);
        EXPECT_FALSE(e.refused.empty()) << evil;
    }
    EXPECT_TRUE(is_bare_file_name("voice.wav"));
    EXPECT_FALSE(is_bare_file_name(""));
    EXPECT_FALSE(is_bare_file_name("a\\b.wav"));
}

TEST(CmdCard, HeaderFileReadLineByLine) {
    char path[] = "/tmp/qv580hdr.XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream f(path, std::ios::binary);
        f << "MARK 1,t,a.wav,m\r\n";
        f << std::string(3 * 1024 * 1024, 'w') << "\r\n";  // a very long line without names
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
    EXPECT_EQ(s->refused, "..\\b.wav");
    std::remove(path);
    EXPECT_FALSE(read_copied_header(path));
}

}  // namespace
