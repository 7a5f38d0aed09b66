#include "BrainSync.h"

// No bond service runs yet, so there is nothing to re-enable.
void Service::BrainSync::rearm() {}
