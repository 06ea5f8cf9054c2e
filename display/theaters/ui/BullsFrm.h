// The content of the bullseye tool window "BULLSEYE": bearing and range from the current bullseye to the
// pointer in large figures, and the current bullseye's name. The frame is the shell's ToolWindow.
#pragma once

#include "display/base/ui/ToolWindow.h"

#include <QLabel>

#include <string>

class BullsFrm {
public:
    explicit BullsFrm(ToolWindow& window);

    // Label4 "007°" and Label3 "12.50 NM" (the range with the locale's decimal separator).
    void ShowBearingRange(int bearingDegrees, double rangeNm);
    // Label5: the current bullseye's name (Windows-1252).
    void SetBullseyeName(const std::string& name);

    ToolWindow& Window() { return window_; }

    QLabel* Label2; // "Current Bulls:"
    QLabel* Label3; // range
    QLabel* Label4; // bearing
    QLabel* Label5; // current bullseye

private:
    ToolWindow& window_;
};

// The read-out texts, as the labels show them.
QString BearingText(int bearingDegrees);
QString RangeText(double rangeNm);
