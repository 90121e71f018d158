// Where the profile and the data folder are, from the environment.
#include "model/AppPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

TEST(AppPaths, ProfileAndDataFolderFromTheEnvironment)
{
    struct Case {
        std::map<std::string, std::string> env;
        const char* profile;
        const char* data;
        const char* legacy;
    };
    // The rows also pin down how slashes are joined: "/home/u/" and "/data/" must not give a
    // double slash, and a home of "/" gives "/.config", not "//.config". The data folder ends in a
    // slash, so a file name can be appended directly.
    const Case cases[] = {
        {{{"HOME", "/home/u"}}, "/home/u/.config/QV580CTL.conf", "/home/u/.local/share/QV580CTL/",
         "/home/u/.QV580CTL"},
        {{{"HOME", "/home/u/"}}, "/home/u/.config/QV580CTL.conf", "/home/u/.local/share/QV580CTL/",
         "/home/u/.QV580CTL"},
        {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data/"}},
         "/cfg/QV580CTL.conf", "/data/QV580CTL/", "/home/u/.QV580CTL"},
        // Relative and empty values are not base directories.
        {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", ""}},
         "/home/u/.config/QV580CTL.conf", "/home/u/.local/share/QV580CTL/", "/home/u/.QV580CTL"},
        {{{"HOME", "/"}}, "/.config/QV580CTL.conf", "/.local/share/QV580CTL/", "/.QV580CTL"},
        // Non-ASCII names stay the bytes they are.
        {{{"HOME", "/home/M\xC3\xBCller"}}, "/home/M\xC3\xBCller/.config/QV580CTL.conf",
         "/home/M\xC3\xBCller/.local/share/QV580CTL/", "/home/M\xC3\xBCller/.QV580CTL"},
    };
    for (const Case& c : cases) {
        // Answers as getenv does: null for a missing name, but a pointer to an empty string for a
        // variable set to nothing. The two cases stay distinct, and the pointers remain valid
        // because the table outlives the calls.
        const apppaths::EnvLookup env = [&c](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        const std::string home = c.env.at("HOME");
        EXPECT_EQ(apppaths::ProfileFile(env), c.profile) << home;
        EXPECT_EQ(apppaths::DataFolder(env), c.data) << home;
        // The legacy file depends on HOME alone: with both XDG variables set it is still expected
        // under /home/u.
        EXPECT_EQ(apppaths::LegacyProfileFile(env), c.legacy) << home;
        EXPECT_NE(apppaths::ProfileFile(env), apppaths::DataFolder(env));
    }
}

TEST(AppPaths, WithoutHomeThePasswordEntryIsUsed)
{
    // A lookup that finds nothing leaves HOME unset too, which forces the fallback. The real
    // folder differs between machines, so the checks cover its form: not empty, and absolute.
    const apppaths::EnvLookup none = [](const char*) -> const char* { return nullptr; };
    const std::string home = apppaths::HomeFolder(none);
    ASSERT_FALSE(home.empty());
    EXPECT_EQ(home[0], '/');
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the profile path begins with the home folder.
    EXPECT_EQ(apppaths::ProfileFile(none).rfind(home == "/" ? "/" : home, 0), 0u);
}

TEST(AppPaths, FoldersAreCreatedOrWhyNotIsSaid)
{
    // The process id keeps parallel runs apart, and the removal clears anything left by an earlier
    // run that had the same id.
    const fs::path root = fs::temp_directory_path() / ("apppaths_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    { std::ofstream(root / "plain") << "x"; }

    // An empty result means success; anything else is the reason for the failure. Three missing
    // levels are created in one call.
    EXPECT_EQ(apppaths::CreateFolder((root / "a/b/c").string()), "");
    EXPECT_TRUE(fs::is_directory(root / "a/b/c"));
    EXPECT_EQ(apppaths::CreateFolder((root / "a/b/c/").string()), "");   // already there
    // "plain" is a regular file, so no folder can be made below it. In the next check an existing
    // file at the path itself also counts as a failure, unlike an existing folder.
    EXPECT_NE(apppaths::CreateFolder((root / "plain/sub").string()), "");
    EXPECT_NE(apppaths::CreateFolder((root / "plain").string()), "");
    EXPECT_NE(apppaths::CreateFolder(""), "");

    EXPECT_TRUE(apppaths::IsRegularFile((root / "plain").string()));
    EXPECT_FALSE(apppaths::IsRegularFile((root / "a").string()));
    EXPECT_FALSE(apppaths::IsRegularFile((root / "none").string()));
    EXPECT_TRUE(apppaths::Exists((root / "a").string()));
    EXPECT_FALSE(apppaths::Exists((root / "none").string()));
    // The parent of a file in the root stays "/", while a bare name without a slash has no parent
    // and gives an empty string.
    EXPECT_EQ(apppaths::ParentFolder("/a/b/c.conf"), "/a/b");
    EXPECT_EQ(apppaths::ParentFolder("/c.conf"), "/");
    EXPECT_EQ(apppaths::ParentFolder("c.conf"), "");
    fs::remove_all(root);
}
