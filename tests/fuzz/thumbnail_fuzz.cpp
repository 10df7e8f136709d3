// Card files from the fuzzer as the page's thumbnails see them: whatever bytes a file holds,
// the preview reader answers without a fault, and a thumbnail it gives is a JPEG that fits
// the tile.
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "host/metadata/thumbnail.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool ready = (InitThumbnails(), true);
    (void)ready;
    const auto thumbnail = RenderThumbnail(std::span<const unsigned char>(data, size));
    if (!thumbnail)
        return 0;
    tjhandle decoder = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const int result =
        tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char*>(thumbnail->data()),
                            thumbnail->size(), &width, &height, &subsampling, &colorspace);
    tjDestroy(decoder);
    FUZZ_CHECK(result == 0 && width > 0 && height > 0);
    FUZZ_CHECK(std::max(width, height) <= 2 * kThumbnailBox);
    return 0;
}
