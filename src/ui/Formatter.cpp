// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Formatter.h"

#include "ui/Formatting.h"

namespace quilo {

QString Formatter::percent(double value) { return QString::fromStdString(percentText(value)); }

QString Formatter::warmthLabel(double warmth) { return QString::fromStdString(quilo::warmthLabel(warmth)); }

// Minutes arrive from QML as a number; whole minutes are shown.
QString Formatter::compactMinutes(double minutes)
{
    return QString::fromStdString(compactMinutesText(truncatedInt(minutes)));
}

QString Formatter::warmthAccessibilityValue(double warmth)
{
    return QString::fromStdString(quilo::warmthAccessibilityValue(warmth));
}

double Formatter::warmthIncremented(double warmth) { return quilo::warmthIncremented(warmth); }

double Formatter::warmthDecremented(double warmth) { return quilo::warmthDecremented(warmth); }

double Formatter::breakProgress(double remaining, double durationSeconds)
{
    return quilo::breakProgress(remaining, durationSeconds);
}

QString Formatter::breakRequest(int seconds)
{
    return QString::fromStdString(quilo::breakRequestText(seconds));
}

QColor Formatter::colorFromHex(const QString& text)
{
    const Rgba c = quilo::colorFromHex(text.toStdString());
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                            static_cast<float>(c.alpha));
}

QString Formatter::temperatureLabel(double kelvin)
{
    return QString::fromStdString(quilo::temperatureLabel(truncatedInt(kelvin)));
}

QString Formatter::minutes(double minutes) { return QString::fromStdString(minutesText(truncatedInt(minutes))); }

QString Formatter::seconds(double seconds) { return QString::fromStdString(secondsText(truncatedInt(seconds))); }

int Formatter::truncated(double value) { return truncatedInt(value); }

} // namespace quilo
