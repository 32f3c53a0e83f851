// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/common/DesktopNotes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quilo {

// The desktop's notes for the views, as the QML singleton `Desktop`: one process-wide object,
// empty texts until the application gives it the session's notes.
class DesktopNotesModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Desktop)
    QML_SINGLETON
    Q_PROPERTY(QString brightnessNote READ brightnessNote NOTIFY notesChanged)
    Q_PROPERTY(QString warmthNote READ warmthNote NOTIFY notesChanged)
    Q_PROPERTY(QString eyeReliefNote READ eyeReliefNote NOTIFY notesChanged)

public:
    static DesktopNotesModel& instance();
    // What every engine gets for `Desktop`; the object stays the process's.
    static DesktopNotesModel* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    void show(const DesktopNotes& notes);

    QString brightnessNote() const { return QString::fromStdString(m_notes.brightness); }
    QString warmthNote() const { return QString::fromStdString(m_notes.warmth); }
    QString eyeReliefNote() const { return QString::fromStdString(m_notes.eyeRelief); }

signals:
    void notesChanged();

private:
    DesktopNotesModel() = default;

    DesktopNotes m_notes;
};

} // namespace quilo
