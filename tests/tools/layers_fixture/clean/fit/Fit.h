#pragma once
#include "calc/Low.h"
struct TFit {};
