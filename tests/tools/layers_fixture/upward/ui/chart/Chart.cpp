#include "../Window.h"
#include "ui/chart/Chart.h"
#include "calc/Low.h"
