#include "calc/Low.h"
