// SPDX-License-Identifier: GPL-3.0-or-later
// Code-page text (the system's own text) for Qt widgets, and a widget's text back in the
// code page. Conversion happens here, at the edge, and nowhere else in the windows.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/codepage.h"

namespace platform {

inline QString FromCp(USHORT codePage, std::string_view text) {
  const CpText utf8 = CpToUtf8(codePage, text);
  return QString::fromUtf8(utf8.text.data(), static_cast<qsizetype>(utf8.text.size()));
}

// The text in the code page; nullopt when it holds a character the code page lacks.
inline std::optional<std::string> ToCp(USHORT codePage, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  CpText cp = Utf8ToCp(codePage,
                       std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  if (cp.error != DosError::None) return std::nullopt;
  return std::move(cp.text);
}

// The text in the code page, with the code page's replacement for characters it lacks.
inline std::string ToCpReplacing(USHORT codePage, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return Utf8ToCp(codePage,
                  std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                  Unmapped::Replace)
      .text;
}

}  // namespace platform
