#include "app/search/panel.h"

#include <QWidget>

#include "app/bookwindow/bookwindow.h"
#include "app/common/guard.h"
#include "engine/vdb.h"
