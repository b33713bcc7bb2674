#include "fit/Fit.h"
#include "models/Model.h"
