#pragma once
// Down a floor and into the engine: both allowed.
#include "low/Low.h"
#include "platform/Engine.h"
