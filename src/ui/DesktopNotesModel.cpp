// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DesktopNotesModel.h"

#include <QJSEngine>

namespace quilo {

DesktopNotesModel& DesktopNotesModel::instance()
{
    static DesktopNotesModel* model = new DesktopNotesModel;
    return *model;
}

DesktopNotesModel* DesktopNotesModel::create(QQmlEngine*, QJSEngine*)
{
    DesktopNotesModel* model = &instance();
    // An engine must never delete the process's object when it goes.
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    return model;
}

void DesktopNotesModel::show(const DesktopNotes& notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    emit notesChanged();
}

} // namespace quilo
