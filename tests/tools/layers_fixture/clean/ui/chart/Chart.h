#pragma once
#include <QWidget>
#include "calc/Low.h"
