// Makes a folder appear as a mounted removable FAT card, for bench.sh to run fxhost list on.
//   host_list_bench SYSROOT CARD
#include <cstdio>
#include <filesystem>

#include "host/card/sysroot_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SYSROOT CARD\n", argv[0]);
        return 2;
    }
    try {
        WriteSystemRoot(argv[1], {{.mountPoint = std::filesystem::absolute(argv[2]).string(),
                                   .disk = "sdz",
                                   .partition = "sdz1",
                                   .label = "BENCHCARD"}});
    } catch (const std::filesystem::filesystem_error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
