#pragma once
// A folder that is on no floor.
