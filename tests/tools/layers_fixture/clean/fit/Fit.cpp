#include "fit/Fit.h"
#include <Eigen/Dense>
