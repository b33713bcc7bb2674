// A point of the fixture.
#pragma once
#include <vector>
struct TLow {};
