// Paths below a card's root are resolved without ever following a link or leaving the root,
// with openat2 and with the component walk used where the kernel lacks it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/linux/resolve_beneath.h"
#include "platform/linux/test_seams.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ResolveBeneath, NoLinkAndNoWayOut) {
    TempDir dir;
    dir.WriteFile("card/DCIM/IMG.JPG", "on the card");
    dir.WriteFile("outside/IMG.JPG", "off the card");
    std::filesystem::create_directory_symlink(dir.path() / "outside", dir.path() / "card/LINKED");
    std::filesystem::create_symlink(dir.path() / "outside/IMG.JPG",
                                    dir.path() / "card/DCIM/LINK.JPG");
    struct Case {
        const char* below;
        bool opens;
    };
    const Case cases[] = {
        {"DCIM/IMG.JPG", true},
        {"DCIM", true},
        {"", true},
        {"LINKED/IMG.JPG", false},  // a folder link on the way
        {"DCIM/LINK.JPG", false},   // the last component a link
        {"../outside/IMG.JPG", false},
        {"DCIM/../DCIM/IMG.JPG", false},
        {"/etc/hostname", false},
        {"DCIM//IMG.JPG", false},
    };
    const UniqueFd root = OpenRoot(dir.str() + "/card");
    ASSERT_TRUE(root.valid());
    for (const bool withoutOpenat2 : {false, true}) {
        ResolveSeam().refuseOpenat2 = withoutOpenat2;
        for (const Case& c : cases) {
            const UniqueFd opened(OpenBeneath(root.get(), c.below, O_RDONLY | O_CLOEXEC));
            EXPECT_EQ(opened.valid(), c.opens)
                << c.below << (withoutOpenat2 ? " by components" : " by openat2");
        }
    }
    ResolveSeam().refuseOpenat2 = false;
}

}  // namespace
