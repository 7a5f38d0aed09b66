#pragma once

/** Icons drawn from the program's embedded SVG pictures. Message thread. */
namespace selkor
{
    /** Empties the process-wide icon caches; the standalone program calls it before it ends.
        This build keeps no icon cache, so there is nothing to empty. */
    void clearIconCaches();
}
