#pragma once
#include "chart/Chart.h"
#include "fit/Fit.h"
