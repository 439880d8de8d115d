#pragma once
// The book hold lives with the book pool in the engine, where the text viewer takes holds too.
#include "engine/bookref.h"
