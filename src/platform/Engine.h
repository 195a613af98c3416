#pragma once
// The engine's public surface for game code: include this and nothing from the backends.
// Conventions and the frame order are written down in World.h.

#include "platform/Application.h"
#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Math.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/Routine.h"
#include "platform/Time.h"
#include "platform/World.h"
