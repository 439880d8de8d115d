#include "render/exporter.h"

#include "app/bookwindow/bookwindow.h"
#include "ccg/ccg.h"
#include "engine/vdb.h"
#include "ui/texts.h"
