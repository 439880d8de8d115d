#include "engine/vdb.h"

#include <cstdint>

#include "render/charkey.h"
