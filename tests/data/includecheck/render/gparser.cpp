#include "render/gparser.h"

#include "ccg/ccg.h"
#include "ccg/components.h"
