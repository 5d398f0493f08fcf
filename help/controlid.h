// SPDX-License-Identifier: GPL-3.0-or-later
// Control ids of Qt widgets, as bubble help and F1 help find them: a control (or a dialog,
// whose id is its template id: 256 main window, 200 product information, 400 match, 500
// settings, 5005 browser) carries its id in the property "controlId" and in its object
// name "ctl<id>".
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace vighelpids {

inline void SetControlId(QObject* control, int id) {
  control->setObjectName(QStringLiteral("ctl%1").arg(id));
  control->setProperty("controlId", id);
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

}  // namespace vighelpids
