// The seven reconstruction kernels of the filtered resampler and the table of filter numbers.
// All in double precision: they run only while contributor lists are built.
#include <cmath>

#include "imagelib/resampling.h"

namespace {

// sin(pi t) / (pi t), 1 where pi t is exactly 0.
DOUBLE sinc(DOUBLE t)
{
    DOUBLE pt = M_PI * t;
    if (pt == 0.0)
        return 1.0;
    return sin(pt) / pt;
}

struct FilterEntry {
    FilterKernel kernel;
    DOUBLE support;
};

const FilterEntry kFilters[] = {
    {BoxKernel, 0.5},
    {TriangleKernel, 1.0},
    {BellKernel, 1.5},
    {BSplineKernel, 2.0},
    {HermiteKernel, 1.0},
    {Lanczos3Kernel, 3.0},
    {MitchellKernel, 2.0},
};

} // namespace

DOUBLE BoxKernel(DOUBLE x)
{
    return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0;
}

DOUBLE TriangleKernel(DOUBLE x)
{
    DOUBLE a = fabs(x);
    return a < 1.0 ? 1.0 - a : 0.0;
}

DOUBLE BellKernel(DOUBLE x)
{
    DOUBLE a = fabs(x);
    if (a < 0.5)
        return 0.75 - x * x;
    if (a < 1.5) {
        DOUBLE t = a - 1.5;
        return 0.5 * (t * t);
    }
    return 0.0;
}

DOUBLE BSplineKernel(DOUBLE x)
{
    DOUBLE a = fabs(x);
    if (a < 1.0)
        return 0.5 * a * a * a - x * x + 2.0 / 3.0;
    if (a < 2.0) {
        DOUBLE t = 2.0 - a;
        return t * t * t / 6.0;
    }
    return 0.0;
}

DOUBLE HermiteKernel(DOUBLE x)
{
    DOUBLE a = fabs(x);
    return a < 1.0 ? (2.0 * a - 3.0) * x * x + 1.0 : 0.0;
}

DOUBLE Lanczos3Kernel(DOUBLE x)
{
    DOUBLE a = fabs(x);
    return a < 3.0 ? sinc(a) * sinc(a / 3.0) : 0.0;
}

// Mitchell-Netravali with B = C = 1/3.
DOUBLE MitchellKernel(DOUBLE x)
{
    DOUBLE a = fabs(x);
    if (a < 1.0)
        return (7.0 * a * a * a - 12.0 * x * x + 16.0 / 3.0) / 6.0;
    if (a < 2.0)
        return (-(7.0 / 3.0) * a * a * a + 12.0 * x * x - 20.0 * a + 32.0 / 3.0) / 6.0;
    return 0.0;
}

LONG GetFilterKernel(ULONG filter, FilterKernel *kernel, DOUBLE *support)
{
    if (filter >= sizeof(kFilters) / sizeof(kFilters[0]))
        return 0;
    *kernel = kFilters[filter].kernel;
    *support = kFilters[filter].support;
    return 1;
}
