#include "app/refer/area.h"

#include <QWidget>

#include "app/common/guard.h"
#include "app/search/panel.h"
#  include "engine/vdb.h"
#include "render/textviewer.h"
#include "ui/clipboard.h"
