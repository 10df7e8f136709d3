// The words of an import: one line per file and the closing summary, for people.
#pragma once

#include <string>
#include <vector>

#include "host/import/import_events.h"

std::string FileLine(const FileEvent& file);
std::vector<std::string> SummaryLines(const ImportSummary& summary);
// "stopping after IMG_0042.MP4, 2.1 GB left; Ctrl-C again to stop now"
std::string StoppingLine(const StopNotice& notice);
// "waiting for another import into DIR to finish"
std::string WaitingLine(const std::string& folder);
// "no lock on DIR: the file system has none"
std::string UnlockedLine(const std::string& folder, const std::string& cause);
const char* ResultName(FileResult result);  // "copied", "already-there", ...
