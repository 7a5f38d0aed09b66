// The one symbol the Selkor.clap module exports. Everything else is in selkor_core, built
// with hidden visibility.

#include "Clap/ClapEntry.h"

extern "C" __attribute__ ((visibility ("default"))) const selkor::clap::PluginEntry clap_entry
{
    selkor::clap::pluginAbiVersion,
    selkor::clap::ClapEntry::init,
    selkor::clap::ClapEntry::deinit,
    selkor::clap::ClapEntry::getFactory
};
