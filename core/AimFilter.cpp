#include "AimFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vx {

namespace {

// The share of the new sample in an exponential low-pass of cut-off pCutoff over pDt seconds.
double Alpha(double pCutoff, double pDt) {
    const double tau = 1.0 / (2.0 * std::numbers::pi * pCutoff);
    return 1.0 / (1.0 + tau / pDt);
}

// Where the rate is not known, samples that arrive together are a millisecond apart: their speed
// stays finite.
constexpr double kShortestDtS = 0.001;

} // namespace

double TOneEuro::Filter(double pValue, double pDt, const TSmoothingParams& pParams, double pShortestDt) {
    if (!FStarted) {
        FStarted = true;
        FValue = pValue;
        FDerivative = 0;
        return pValue;
    }
    const double dt = std::max(pDt, pShortestDt);
    const double speed = (pValue - FValue) / dt;
    FDerivative += Alpha(pParams.DCutoff, dt) * (speed - FDerivative);
    const double cutoff = pParams.MinCutoff + pParams.Beta * std::abs(FDerivative);
    FValue += Alpha(cutoff, dt) * (pValue - FValue);
    return FValue;
}

std::pair<double, double> TAimFilter::Filter(double pX, double pY, double pTime,
                                             const TSmoothingParams& pParams, double pInterval) {
    if (FStarted && pTime - FTime > kGapS) Reset();
    const double dt = FStarted ? pTime - FTime : 0;
    FStarted = true;
    FTime = pTime;
    const double shortest = std::max(kShortestDtS, pInterval / 2);
    return {FX.Filter(pX, dt, pParams, shortest), FY.Filter(pY, dt, pParams, shortest)};
}

} // namespace vx
