#include "ui/Window.h"
#include "analysis/../fit/Fit.h"
