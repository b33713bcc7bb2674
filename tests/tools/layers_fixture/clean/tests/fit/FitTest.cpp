#include "tests/fit/FitData.h"
