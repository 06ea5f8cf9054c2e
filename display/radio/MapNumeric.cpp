/*
 * Picks the largest of two or three numbers and builds the arcsine from the arctangent, without
 * shared state.
 */
#include "display/radio/MapNumeric.h"

#include <cmath>

double GreaterVar(double a, double b)
{
    return a >= b ? a : b;
}

double Greatest3Var(double a, double b, double c)
{
    double t = a >= b ? a : b;
    if (c >= t) {
        t = c;
    }
    return t;
}

double ArcSin(double x)
{
    constexpr double Pi = 3.14159265358979;
    const double r = std::sqrt(1 - x * x);
    // At x = 1 or -1 the root is 0 and cannot divide.
    if (r > 1e-12) {
        return std::atan(x / r);
    }
    return x > 0 ? Pi / 2 : -Pi / 2;
}
