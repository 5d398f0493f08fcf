// SPDX-License-Identifier: GPL-3.0-or-later
// Control ids of Qt widgets, as the dialog procedures, bubble help and F1 help find them: a
// control (or a dialog, whose id is its template id) carries its id in the property
// "controlId" and in its object name "ctl<id>". And the dialogs' fixed texts for Qt.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <string_view>

namespace platform {

// Gives a widget its control id.
inline void SetControlId(QObject* control, int id) {
  control->setObjectName(QStringLiteral("ctl%1").arg(id));
  control->setProperty("controlId", id);
}

// The control of a window with an id; null when none (or of another type).
template <typename T>
T* Control(const QObject* window, int id) {
  return window->findChild<T*>(QStringLiteral("ctl%1").arg(id));
}

// The id of object itself; -1 when it has none.
inline int ControlId(const QObject* object) {
  if (object == nullptr) return -1;
  const QVariant v = object->property("controlId");
  bool ok = false;
  const int id = v.toInt(&ok);
  return (v.isValid() && ok) ? id : -1;
}

// The id of object or of its nearest ancestor (up to and including stop) that has one;
// -1 when none. A label inside a spin box, the viewport of a list: the control they
// belong to.
inline int NearestControlId(const QObject* object, const QObject* stop = nullptr) {
  for (const QObject* o = object; o != nullptr; o = o->parent()) {
    const int id = ControlId(o);
    if (id >= 0) return id;
    if (o == stop) break;
  }
  return -1;
}

// A fixed UTF-8 text of a dialog for Qt: "~" marks the mnemonic, "&" is shown as it is.
inline QString UiText(std::string_view text) {
  QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  out.replace(QLatin1Char('&'), QStringLiteral("&&"));
  out.replace(QLatin1Char('~'), QLatin1Char('&'));
  return out;
}

}  // namespace platform
