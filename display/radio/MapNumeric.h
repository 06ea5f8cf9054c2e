// Small numeric helpers of the map drawing: label box sizes and the arcsine of the approach cones.
#pragma once

// The larger of a and b; a when they are equal.
double GreaterVar(double a, double b);
// The largest of the three; on equal values the later argument wins, except that a wins over an equal b.
double Greatest3Var(double a, double b, double c);
// Arcsine in radians of x in -1..1; at +-1 exactly +-pi/2 (pi taken as 3.14159265358979).
double ArcSin(double x);
