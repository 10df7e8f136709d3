/*
 * Lists the files of an opened source, chooses a JSON or text listener by the output's mode, and
 * hands both to the engine; if the listing fails, it returns kExitFailed before any engine exists.
 */
#include "host/import_media.h"

#include <unistd.h>

#include <memory>

#include "host/import_json_view.h"
#include "host/import_text_view.h"

int ImportMedia(Output& out, OpenSource& open, const ImportSettings& settings,
                const ImportServices& services) {
    auto listed = ListOpenSource(out, open, ItemKinds::Files);
    if (!listed)
        return kExitFailed;
    std::unique_ptr<ImportListener> view;
    if (out.json())
        view = std::make_unique<ImportJsonView>(out);
    else
        view = std::make_unique<ImportTextView>(out, isatty(STDOUT_FILENO) != 0);
    ImportEngine engine(open, settings, services, *view);
    return engine.Run(*listed);
}
