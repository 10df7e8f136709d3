// Why an Acquire failed, in plain words. The library answers with a bare code; the host looks
// at the destination and the card afterwards and names the cause, and whether any later file
// could still succeed.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/contract/fx_result.h"

enum class CauseKind {
    CardRemoved,
    DestinationReadOnly,
    NoSpace,
    PermissionDenied,
    NameTooLong,
    SourceGone,
    SourceUnreadable,
    NameTaken,
    Unknown,
};

// What was found after the failure; gathered by ExamineFailure, judged by ClassifyFailure.
struct FailureFacts {
    FxResult result = FX_E_FAIL;
    bool cardPresent = true;  // the library still offers the volume and its root is there
    bool sourcePresent = true;
    // Why the card file could not be read through ("input/output error"), when nothing else
    // explains the failure; empty when it reads.
    std::string sourceUnreadable = {};
    bool destinationReadOnly = false;
    bool destinationWritable = true;  // this process may create names in the target's folder
    uint64_t destinationFree = UINT64_MAX;
    bool destinationOutOfFiles = false;  // bytes to spare, but no file can be added
    uint64_t fileSize = 0;
    bool nameTooLong = false;  // a component or the whole target exceeds the file system's limit
};

struct FailureCause {
    CauseKind kind = CauseKind::Unknown;
    std::string text;    // "no space left on the destination", ...
    bool fatal = false;  // nothing later in the run can succeed either
};

FailureCause ClassifyFailure(const FailureFacts& facts);

struct FailureContext {
    std::string target;  // the destination path handed to Acquire
    int source;          // the card file, open through its own entry; -1 when it is not
    int sourceError;     // for -1: why it could not be opened (ENOENT: it is gone)
    bool cardPresent;    // asked of the library by the caller
};

FailureFacts ExamineFailure(FxResult result, uint64_t fileSize, const FailureContext& context);
