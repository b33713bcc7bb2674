// The drawing of an analysis's straight-line plot (analysis/AnalysisPlots) on the chart, the one
// home of it for the analysis window and for tsccurve's --analyse --image.
#pragma once

#include "analysis/AnalysisPlots.h"

namespace tsc {

class TChart;

// Makes the chart flat, with a small margin at the axes' ends so that end markers are drawn whole,
// sets its titles and adds the plot's sets that have a name, each in its colour, points as circles,
// fitted lines wider, guides dashed. The chart should have no named series before.
void DrawStraightLinePlot(TChart& chart, const TStraightLinePlot& plot);

}  // namespace tsc
