#include "fit/Fit.h"
#include <QString>
#include "tests/fit/FitData.h"
