// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quilo {

// The formatting functions (ui/Formatting.h) for the views, so that no rule is written twice
// in JavaScript.
class Formatter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Formatter(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static QString percent(double value);
    Q_INVOKABLE static QString warmthLabel(double warmth);
    Q_INVOKABLE static QString compactMinutes(double minutes);
    Q_INVOKABLE static QString warmthAccessibilityValue(double warmth);
    Q_INVOKABLE static double warmthIncremented(double warmth);
    Q_INVOKABLE static double warmthDecremented(double warmth);
    Q_INVOKABLE static double breakProgress(double remaining, double durationSeconds);
    Q_INVOKABLE static QString breakRequest(int seconds);
    Q_INVOKABLE static QColor colorFromHex(const QString& text);
    Q_INVOKABLE static QString temperatureLabel(double kelvin);
    Q_INVOKABLE static QString minutes(double minutes);
    Q_INVOKABLE static QString seconds(double seconds);
    // A slider's value as the integer setting it writes: truncated toward zero, 0 for NaN.
    Q_INVOKABLE static int truncated(double value);
};

} // namespace quilo
