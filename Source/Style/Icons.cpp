#include "Style/Icons.h"

namespace selkor
{
    void clearIconCaches()
    {
    }
}
