/*
 * Seeds no remote macro values: the call returns at once, with nothing changed.
 */
#include "SelkorEngine.h"

void SelkorEngine::seedRemoteMacroValues() {}
