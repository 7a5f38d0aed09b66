#include "MelodicSequencer.h"

MelodicSequencer::MelodicSequencer (SelkorEngine& owner)
    : engine (owner)
{
}
