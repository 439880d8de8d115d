#pragma once
#include <app/refer/area.h>
