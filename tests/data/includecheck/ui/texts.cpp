#include "ui/texts.h"

#include <QString>

#include "engine/inifile.h"
#include "render/viewerhost.h"
