#pragma once

#include "core/downloads/DownloadBatch.h"
#include "core/downloads/EventWait.h"

// Runs the event loop until the batch has finished or msecs have passed
// (msecs < 0: no limit). True when no batch is running.
inline bool WaitForBatch(DownloadBatch &batch, int msecs)
{
    if (!batch.isRunning())
        return true;
    WaitForSignal(&batch, &DownloadBatch::finished, msecs);
    return !batch.isRunning();
}
