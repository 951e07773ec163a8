// The One Euro filter (Casiez, Roussel and Vogel, CHI 2012) on a gun's aim point in pixels: a
// low-pass whose cut-off rises with the speed, so a hand held still is still and a fast sweep
// hardly lags. It is timed by the samples' own arrival and keeps no timer: an idle filter costs
// nothing.
#pragma once

#include <utility>

#include "Configuration.h"

namespace vx {

// One coordinate.
class TOneEuro {
public:
    // pDt: seconds since the previous sample (ignored for the first), at least pShortestDt: samples
    // that arrive together (bunched after a stall of the network) are that far apart for the
    // filter, so each still counts as much as a sample in its time would.
    double Filter(double pValue, double pDt, const TSmoothingParams& pParams, double pShortestDt);
    void Reset() { FStarted = false; }

private:
    bool FStarted = false;
    double FValue = 0;      // the last output
    double FDerivative = 0; // the last smoothed speed, per second
};

// A point, x and y each filtered on its own. A gap longer than kGapS restarts it, so the first
// aim after a pause lands where it points rather than on its way from the last.
class TAimFilter {
public:
    static constexpr double kGapS = 0.25;
    // pTime: seconds on a monotonic clock; pInterval: the seconds between samples the client was
    // asked for (0 where unknown). The step between two samples is at least half of it.
    std::pair<double, double> Filter(double pX, double pY, double pTime, const TSmoothingParams& pParams,
                                     double pInterval = 0);
    void Reset() {
        FStarted = false;
        FX.Reset();
        FY.Reset();
    }

private:
    TOneEuro FX, FY;
    bool FStarted = false;
    double FTime = 0;
};

} // namespace vx
