#include "fit/Fit.h"
