// An inventory shared with others, used by a user who does not own it: the
// real program, run as another user in a pseudo-terminal. A member of the
// file's group adds an item with a backup of the file's group and mode; in
// a folder this user may not write to, the item is added without a backup,
// and the status line says so.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "e2e/pty_session.h"
#include "support/invariants.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

namespace fs = std::filesystem;

// Nobody, and a group of the shared inventory that no account has.
constexpr uid_t kUser = 65534;
constexpr gid_t kUserGroup = 65534;
constexpr gid_t kSharedGroup = 4242;
constexpr uid_t kOwner = 1000;

struct SharedCase {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    bool member;       // the user is in the file's group
    bool backedUp;     // a backup is made
    const char* told;  // on the status line after the item is saved; "" for nothing
};

const SharedCase kSharedCases[] = {
    {"a group-shared file, used by a member", 0775, 0664, true, true, ""},
    {"a write-protected folder, a writable file", 0555, 0666, false, false,
     "Saved without Trovian.Bak: Permission denied"},
};

class SharedInventoryTest : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedInventoryTest, AnItemIsAdded) {
    if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv (util-linux)";
    const SharedCase& c = GetParam();
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms(0755));
    const fs::path folder = dir.Path() / "shared";
    fs::create_directory(folder);
    const std::vector<unsigned char> before = BytesOf(MakeInventory(3));
    WriteBytes(folder / "Trovian.Dat", before);
    ASSERT_EQ(::chown((folder / "Trovian.Dat").c_str(), kOwner, kSharedGroup), 0);
    ASSERT_EQ(::chmod((folder / "Trovian.Dat").c_str(), c.fileMode), 0);
    ASSERT_EQ(::chown(folder.c_str(), kOwner, kSharedGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    // The program as that user, through a wrapper the pseudo-terminal starts.
    const fs::path wrapper = dir.Path() / "as-user";
    std::ofstream(wrapper) << "#!/bin/sh\nexec /usr/bin/setpriv --reuid=" << kUser
                           << " --regid=" << kUserGroup
                           << " --groups=" << (c.member ? kSharedGroup : kUserGroup) << " "
                           << TROVIAN_EXECUTABLE << "\n";
    fs::permissions(wrapper, fs::perms(0755));

    PtySession pty(folder, wrapper.string());
    ASSERT_TRUE(pty.WaitFor("Title Page")) << pty.Output();
    const std::string down = Capability("xterm-256color", "kcud1");
    for (const std::string& key : {std::string("x"), down, std::string("\r")}) {
        ASSERT_TRUE(pty.WaitIdle());
        pty.Send(key);
    }
    for (int field = 0; field < 8; ++field) {
        ASSERT_TRUE(pty.WaitIdle());
        pty.Send("\r");
    }
    ASSERT_TRUE(pty.WaitIdle());
    if (*c.told != '\0') {
        EXPECT_TRUE(pty.WaitFor(c.told)) << pty.Output();
    }
    EXPECT_EQ(ReadBytes(folder / "Trovian.Dat").size(), before.size() + InventoryRecord::Size)
        << pty.Output();
    struct stat backup {};
    const bool made = ::stat((folder / "Trovian.Bak").c_str(), &backup) == 0;
    EXPECT_EQ(made, c.backedUp);
    if (made) {
        EXPECT_EQ(ReadBytes(folder / "Trovian.Bak"), before);
        EXPECT_EQ(backup.st_uid, kUser) << "the user's own file";
        EXPECT_EQ(backup.st_gid, kSharedGroup) << "in the file's group";
        EXPECT_EQ(backup.st_mode & 07777, c.fileMode);
    }
    kill(pty.Pid(), SIGTERM);
    pty.WaitExit();
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedInventoryTest, ::testing::ValuesIn(kSharedCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace trovian::testing
