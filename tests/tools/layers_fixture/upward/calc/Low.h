#pragma once
#include "fit/Fit.h"
