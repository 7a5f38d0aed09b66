/*
 * Holds one process-wide options record, which setOptions overwrites, and a separate constant
 * default record.
 */
#include "LaunchOptions.h"

namespace
{
    LaunchOptions& processOptions()
    {
        static LaunchOptions record;
        return record;
    }
}

// The reference stays valid for later calls, and shows what a later setOptions writes.
const LaunchOptions& options()
{
    return processOptions();
}

const LaunchOptions& defaultOptions()
{
    static const LaunchOptions record;
    return record;
}

void setOptions (const LaunchParse& parse)
{
    processOptions() = parse.options;
}
