#include "ccg/ccg.h"

#include <ft2build.h>
#include <engine/widetext.h>
