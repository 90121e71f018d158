// The program's own files in a folder: written through a temporary renamed over the name
// (never through a link), replaced or removed only while the name holds the file checked,
// opened only when they are regular files; the seal of change records; names in log lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/FileFault.h"
#include "model/OwnFiles.h"
#include "model/OwnFolder.h"
#include "model/RecordSeal.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh root under /tmp with two folders: m_Dir, which the tests hand to
// COwnFolder, and m_Out, whose file "victim" is the target of planted links. A test that finds
// "victim" unchanged knows that nothing was written through a link.
class OwnFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/qvownfolderXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_Root = tmpl;
        m_Dir = m_Root / "folder";
        m_Out = m_Root / "outside";
        fs::create_directories(m_Dir);
        fs::create_directories(m_Out);
        qvtest::PutFile(m_Out / "victim", "outside\n");
    }
    void TearDown() override
    {
        // The hook is cleared whatever the test did: one left set could refer to locals of a test
        // that has already returned.
        SetFileFaultHook({});
        // With an error code remove_all reports trouble there instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(m_Root, ec);
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_Dir)) names.push_back(e.path().filename().string());
        // The order of a directory_iterator is unspecified, so the names are sorted before tests
        // compare them with a fixed list. Because the whole folder is listed, a forgotten
        // temporary shows up too.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Each entry's kind and, for a regular file, its bytes (a FIFO is never opened).
    std::map<std::string, std::string> Shapes() const
    {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(m_Dir)) {
            // symlink_status looks at the entry itself; status would follow a link and report the
            // kind of its target.
            const fs::file_status st = fs::symlink_status(e.path());
            out[e.path().filename().string()] = fs::is_symlink(st)     ? "link:" + fs::read_symlink(e.path()).string()
                                                : fs::is_directory(st) ? "folder"
                                                : fs::is_fifo(st)      ? "fifo"
                                                                       : "file:" + qvtest::ReadWholeFile(e.path());
        }
        return out;
    }
    // Identifies a file by device and inode, not by name, so the value still fits after a rename
    // and no longer fits when another file takes the name.
    SFileId Id(const std::string& name) const
    {
        const auto id = qvtest::EntryId(m_Dir / name);
        return {static_cast<dev_t>(id.first), static_cast<ino_t>(id.second)};
    }
    fs::path m_Root, m_Dir, m_Out;
};

} // namespace

// A link planted at the name is replaced by the file; what it points to stays as it is.
TEST_F(OwnFolderTest, ALinkAtTheNameIsReplacedNeverWrittenThrough)
{
    // One link has a target and one does not: writing through the first would change "victim", and
    // through the second would create "missing".
    fs::create_symlink(m_Out / "victim", m_Dir / "K_00001.hdr");
    fs::create_symlink(m_Out / "missing", m_Dir / "dangling.hdr");
    const COwnFolder folder(m_Dir.string());
    SFileId written;
    ASSERT_EQ(folder.WriteFile("K_00001.hdr", "DATASET K_00001_hdr\r\n", {}, &written), 0);
    ASSERT_EQ(folder.WriteFile("dangling.hdr", "x", {}), 0);
    EXPECT_EQ(qvtest::ReadWholeFile(m_Out / "victim"), "outside\n");
    EXPECT_FALSE(fs::exists(m_Out / "missing"));
    // The entry itself must be a regular file. Following links here would let a surviving link to
    // a regular file pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_Dir / "K_00001.hdr")));
    EXPECT_EQ(qvtest::ReadWholeFile(m_Dir / "K_00001.hdr"), "DATASET K_00001_hdr\r\n");
    // The id handed back must be that of the file now at the name, so that a caller can use it as
    // the expected file of a later write.
    EXPECT_EQ(written, Id("K_00001.hdr"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"K_00001.hdr", "dangling.hdr"}));
}

// What WriteFile finds at the name and whether it may replace it; a refusal leaves the
// entry and no temporary behind.
TEST_F(OwnFolderTest, WhatTheNameHoldsDecidesWhetherItIsReplaced)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        SWriteOptions options;
        bool expectWritten;   // the caller expects the file it wrote last
        int err;
    };
    // An id that stands for some other file. The options below keep a pointer to it, so it has to
    // live as long as the table.
    SFileId other{1, 1};
    // Without options a regular file is replaced, while a folder gives EISDIR and a FIFO EEXIST.
    // With createOnly even a link is refused, though a plain write would replace it.
    const Case cases[] = {
        {"nothing there", [](const fs::path&) {}, {}, false, 0},
        {"a file of the user's", [](const fs::path& p) { qvtest::PutFile(p, "old"); }, {}, false, 0},
        {"the file checked", [](const fs::path& p) { qvtest::PutFile(p, "old"); }, {}, true, 0},
        {"another file than the one checked", [](const fs::path& p) { qvtest::PutFile(p, "old"); },
         [&] {
             SWriteOptions o;
             o.expect = &other;
             return o;
         }(),
         false, EEXIST},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }, {}, false, EISDIR},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, {}, false, EEXIST},
        {"a file, new only", [](const fs::path& p) { qvtest::PutFile(p, "old"); },
         [] {
             SWriteOptions o;
             o.createOnly = true;
             return o;
         }(),
         false, EEXIST},
        {"a link, new only", [&](const fs::path& p) { fs::create_symlink(m_Out / "victim", p); },
         [] {
             SWriteOptions o;
             o.createOnly = true;
             return o;
         }(),
         false, EEXIST},
    };
    const COwnFolder folder(m_Dir.string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share the name "f", so what the row before left is removed first. For a link
        // remove_all deletes the link and not its target.
        for (const std::string& e : Entries()) fs::remove_all(m_Dir / e);
        c.plant(m_Dir / "f");
        // The options are copied because the row is const and because the expected id is known
        // only after planting; the pointer set below refers to a local of this pass.
        SWriteOptions o = c.options;
        const SFileId checked = Id("f");
        if (c.expectWritten) o.expect = &checked;
        // Taken after planting and before the write, so on a refusal one comparison shows both
        // that the entry is untouched and that no temporary remains.
        const auto before = Shapes();
        EXPECT_EQ(folder.WriteFile("f", "new", o), c.err);
        if (c.err == 0) {
            EXPECT_EQ(qvtest::ReadWholeFile(m_Dir / "f"), "new");
            EXPECT_EQ(Entries(), std::vector<std::string>{"f"});
        } else {
            EXPECT_EQ(Shapes(), before);
        }
    }
    EXPECT_EQ(qvtest::ReadWholeFile(m_Out / "victim"), "outside\n");
}

// The name is looked at again right before the rename: a file swapped in after the first
// look is not replaced, a link swapped in is.
TEST_F(OwnFolderTest, TheNameIsCheckedAgainRightBeforeTheRename)
{
    qvtest::PutFile(m_Dir / "h.hdr", "ours");
    const SFileId ours = Id("h.hdr");
    const COwnFolder folder(m_Dir.string());
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link swapped in" : "another file swapped in");
        // The hook plays another process that acts between the first look and the rename. It
        // returns 0 so that the write goes on and has to notice the change by itself.
        SetFileFaultHook([&](EFileStep step, const std::string& path) {
            if (step == EFileStep::Rename && path == (m_Dir / "h.hdr").string()) {
                // The checked file is moved aside, not deleted, so it keeps its id and can be put
                // back for the second pass, where ours must still match it.
                fs::rename(m_Dir / "h.hdr", m_Dir / "moved");
                if (link)
                    fs::create_symlink(m_Out / "victim", m_Dir / "h.hdr");
                else
                    qvtest::PutFile(m_Dir / "h.hdr", "someone else's");
            }
            return 0;
        });
        SWriteOptions o;
        o.expect = &ours;
        // The expected id applies to a file at the name: a different file there stops the write
        // with EEXIST, while a link is replaced and the write succeeds.
        EXPECT_EQ(folder.WriteFile("h.hdr", "new", o), link ? 0 : EEXIST);
        SetFileFaultHook({});
        EXPECT_EQ(qvtest::ReadWholeFile(m_Dir / "h.hdr"), link ? "new" : "someone else's");
        EXPECT_EQ(qvtest::ReadWholeFile(m_Out / "victim"), "outside\n");
        // Clears the name, then brings the original back. The single entry left shows that neither
        // outcome leaves a temporary behind.
        fs::remove(m_Dir / "h.hdr");
        fs::rename(m_Dir / "moved", m_Dir / "h.hdr");
        EXPECT_EQ(Entries(), std::vector<std::string>{"h.hdr"});
    }
}

TEST_F(OwnFolderTest, AReplacedFileKeepsItsMode)
{
    qvtest::PutFile(m_Dir / "f", "old");
    // chmod is not subject to the umask, so the old file has exactly this mode before it is
    // replaced.
    ASSERT_EQ(::chmod((m_Dir / "f").c_str(), 0640), 0);
    SWriteOptions o;
    o.keepMode = true;
    ASSERT_EQ(COwnFolder(m_Dir.string()).WriteFile("f", "new", o), 0);
    struct stat st {};
    ASSERT_EQ(::stat((m_Dir / "f").c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Only a regular file is opened, and only after its entry was looked at: a link, a FIFO
// (which would block an open), a folder and a link to a device are refused unopened.
TEST_F(OwnFolderTest, OnlyRegularFilesAreOpened)
{
    qvtest::PutFile(m_Dir / "plain", "text");
    // The link leads to a plain file in the same folder, so it can only be refused for being a
    // link and not for what it points to.
    fs::create_symlink(m_Dir / "plain", m_Dir / "link");
    fs::create_symlink("/dev/zero", m_Dir / "z.hdr");
    ASSERT_EQ(::mkfifo((m_Dir / "fifo").c_str(), 0600), 0);
    fs::create_directories(m_Dir / "dir");
    const COwnFolder folder(m_Dir.string());
    const struct {
        const char* name;
        int err;
    } cases[] = {{"plain", 0}, {"link", ELOOP}, {"z.hdr", ELOOP}, {"fifo", EINVAL}, {"dir", EISDIR}, {"none", ENOENT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        EXPECT_EQ(folder.ReadRegular(c.name, 100, text), c.err);
        // A refused read leaves the text empty, so a caller cannot take part of a file for its
        // content.
        EXPECT_EQ(text, c.err == 0 ? "text" : "");
    }
    std::string text;
    // The file holds 4 bytes and the limit is 3: the read fails as a whole instead of returning
    // the first 3.
    EXPECT_EQ(folder.ReadRegular("plain", 3, text), EFBIG);
}

TEST_F(OwnFolderTest, RemovesOnlyTheFileChecked)
{
    qvtest::PutFile(m_Dir / "t", "ours");
    // Taken before the rename, so this id follows the file to the name "moved".
    const SFileId ours = Id("t");
    const COwnFolder folder(m_Dir.string());
    fs::rename(m_Dir / "t", m_Dir / "moved");
    fs::create_symlink(m_Out / "victim", m_Dir / "t");
    // The name now holds a link, which is not the file checked. The answer is ENOENT, as if the
    // file were gone, and the link stays.
    EXPECT_EQ(folder.RemoveIf("t", ours), ENOENT);
    EXPECT_TRUE(fs::is_symlink(m_Dir / "t"));
    // Under its new name the same file matches the id and is removed.
    EXPECT_EQ(folder.RemoveIf("moved", ours), 0);
    EXPECT_EQ(Entries(), std::vector<std::string>{"t"});
    EXPECT_EQ(qvtest::ReadWholeFile(m_Out / "victim"), "outside\n");
}

TEST(OwnFilesNames, EscapedForTheLog)
{
    // Control bytes and 0x7F become \x and two lowercase digits, and a backslash is doubled so
    // that a real one cannot be taken for an escape. Valid UTF-8 passes as it is. Cut, overlong
    // (0xC0 0xAF) and surrogate (0xED 0xA0 0x80) sequences are escaped byte by byte.
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain.hdr", "plain.hdr"},
        {"line\nbreak", "line\\x0abreak"},
        {"cr\rtab\t", "cr\\x0dtab\\x09"},
        {"back\\slash", "back\\\\slash"},
        {"\x7f", "\\x7f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"\xe6\xb8\xac\xe5\xae\x9a.hdr", "\xe6\xb8\xac\xe5\xae\x9a.hdr"},
        {"bad\xff", "bad\\xff"},
        {"cut\xe6\xb8", "cut\\xe6\\xb8"},
        {"over\xc0\xaf", "over\\xc0\\xaf"},
        {"surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(ownfiles::Escaped(c.in), c.out) << c.in;
}

TEST(RecordSeal, KnownDigests)
{
    EXPECT_EQ(recordseal::Hex(recordseal::Sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(recordseal::Hex(recordseal::Sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes no longer fit one 64-byte block with the padding byte and the 8-byte length,
    // so the padding runs into a second block.
    EXPECT_EQ(recordseal::Hex(recordseal::Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million bytes fill exactly 15625 blocks, so the padding takes a block of its own.
    EXPECT_EQ(recordseal::Hex(recordseal::Sha256(std::string(1000000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // RFC 4231, test cases 1, 2 and 6.
    EXPECT_EQ(recordseal::Hex(recordseal::HmacSha256(std::string(20, '\x0b'), "Hi There")),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(recordseal::Hex(recordseal::HmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // A key of 131 bytes is longer than the 64-byte block, so HMAC hashes it first; the shorter
    // keys above are filled up with zeros.
    EXPECT_EQ(recordseal::Hex(recordseal::HmacSha256(std::string(131, '\xaa'),
                                                     "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// The key is made once, private to the user, and serves only while it stays so.
TEST_F(OwnFolderTest, TheUsersKeyIsPrivate)
{
    const char* saved = std::getenv("XDG_DATA_HOME");
    // A copy, because the setenv calls below may invalidate the pointer from getenv.
    const std::string savedValue = saved ? saved : "";
    auto useDataHome = [](const fs::path& p) { ::setenv("XDG_DATA_HOME", p.c_str(), 1); };
    useDataHome(m_Root / "data");
    std::string key, why;
    // The test has not created the "data" folder, so this call has to make the folders as well as
    // the key.
    ASSERT_TRUE(recordseal::UserKey(key, &why)) << why;
    EXPECT_EQ(key.size(), 32u);
    struct stat st {};
    // lstat describes the entry itself, so a link to a private file would not pass for the key.
    ASSERT_EQ(::lstat((m_Root / "data" / "QV580CTL" / "record.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string seal = recordseal::Seal("r", "text");
    EXPECT_TRUE(recordseal::IsSealed("r", "text", seal));
    // The seal covers both arguments: changing the text, or keeping it under another first
    // argument, makes the check fail.
    EXPECT_FALSE(recordseal::IsSealed("r", "text!", seal));
    EXPECT_FALSE(recordseal::IsSealed("s", "text", seal));

    // A key file others may read, or a link, does not serve.
    fs::create_directories(m_Root / "open" / "QV580CTL");
    // The key has the right length of 32 bytes, so the mode 0644 set next is the only thing wrong
    // with it. UserKey has to look again after the folder changes and not keep serving the key it
    // gave before.
    qvtest::PutFile(m_Root / "open" / "QV580CTL" / "record.key", std::string(32, 'k'));
    ASSERT_EQ(::chmod((m_Root / "open" / "QV580CTL" / "record.key").c_str(), 0644), 0);
    useDataHome(m_Root / "open");
    EXPECT_FALSE(recordseal::UserKey(key, &why));
    EXPECT_NE(why.find("not the user's private file"), std::string::npos) << why;
    // Without a usable key no seal is made; the result is empty and not a seal under a key that
    // others can read.
    EXPECT_EQ(recordseal::Seal("r", "text"), "");
    fs::create_directories(m_Root / "linked" / "QV580CTL");
    // The target is the good key made above, so the refusal is due to the link alone.
    fs::create_symlink(m_Root / "data" / "QV580CTL" / "record.key", m_Root / "linked" / "QV580CTL" / "record.key");
    useDataHome(m_Root / "linked");
    EXPECT_FALSE(recordseal::UserKey(key, &why));
    // A variable that was not set before is removed again, not left behind as an empty one.
    if (saved)
        ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}
