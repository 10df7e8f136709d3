// Lists a source and imports it through the engine, shown as text or --json.
#pragma once

#include "host/client/source_opening.h"
#include "host/console/output.h"
#include "host/import/import_engine.h"

// Exit status as ImportEngine::Run.
int ImportMedia(Output& out, OpenSource& open, const ImportSettings& settings,
                const ImportServices& services);
