#include "PresetManager.h"

PresetManager::PresetManager (SelkorEngine& owner, int libraryKind)
    : engine (owner), kind (libraryKind)
{
}

void PresetManager::releaseListeners()
{
}
