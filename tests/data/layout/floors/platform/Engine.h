#pragma once
// The engine reaching into game code: not allowed.
#include "high/High.h"
