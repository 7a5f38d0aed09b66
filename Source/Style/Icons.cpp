#include "Icons.h"

namespace selkor
{
    void clearIconCaches()
    {
    }
}
