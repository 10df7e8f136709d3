// Lists a source and imports it through the engine, shown as text or --json.
#pragma once

#include "host/import_engine.h"
#include "host/output.h"
#include "host/source_opening.h"

// Exit status as ImportEngine::Run.
int ImportMedia(Output& out, OpenSource& open, const ImportSettings& settings,
                const ImportServices& services);
