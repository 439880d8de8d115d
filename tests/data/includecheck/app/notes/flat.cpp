#include "app/errorguard.h"
#include "../bookwindow/bookwindow.h"
#include "notes.h"
