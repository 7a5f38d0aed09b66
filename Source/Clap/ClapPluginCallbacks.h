#pragma once

#include "Clap/ClapAbi.h"

namespace selkor::clap
{
    class ClapPluginInstance;

    /** The C entry points of a plug-in instance and the tables of the extensions it serves:
        each forwards to the ClapPluginInstance behind the plugin's data pointer. Threads are
        those the host calls on, as each ClapPluginInstance function states. */
    struct ClapPluginCallbacks
    {
        /** The plugin table with every core entry point set; descriptor and data are left
            for the instance to fill. */
        static Plugin pluginTable() noexcept;

        static const void* extension (const ClapPluginInstance&, const char* extensionId) noexcept;
    };
}
