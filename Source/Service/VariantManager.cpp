#include "VariantManager.h"

namespace Service
{
VariantManager::VariantManager (SelkorEngine& owner)
    : engine (owner)
{
}
}
