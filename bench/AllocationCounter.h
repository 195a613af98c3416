#pragma once
// Heap allocations made by the bench program so far (every operator new).
long long allocationCount();
