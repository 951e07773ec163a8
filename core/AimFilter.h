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
    // pDt: seconds since the previous sample (ignored for the first).
    double Filter(double pValue, double pDt, const TSmoothingParams& pParams);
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
    // pTime: seconds on a monotonic clock.
    std::pair<double, double> Filter(double pX, double pY, double pTime, const TSmoothingParams& pParams);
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
