// SPDX-License-Identifier: GPL-3.0-or-later
// The browser's word list control: a model over the sorted WordList and the item drawing
// of the list (main-dictionary words blue, user words red, on the entry-field colour; a
// selected item with the two colours swapped).
#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include "browser/core/wordlist.h"

namespace vigdict::ui {

inline constexpr int kMarkRole = Qt::UserRole + 1;  // the item's mark (int)

// Colours of the item text.
inline const QColor kMainWordColour(0x00, 0x00, 0xCC);
inline const QColor kUserWordColour(0xCC, 0x00, 0x00);

// Code-page text for the screen, and back (characters outside the code page become '?').
[[nodiscard]] QString FromCodePage(const std::string& text);
[[nodiscard]] std::string ToCodePage(const QString& text);
[[nodiscard]] bool InCodePage(QChar c);

class WordListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Inserts the batch's words in order (the batch is sorted on the way).
  void Insert(WordBatch& batch);
  void Remove(int row);
  void Clear();
  const WordList& Words() const { return list_; }

 signals:
  // The longest text listed has grown.
  void longestChanged();

 private:
  WordList list_;
};

class WordDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  WordDelegate(const WordListModel& model, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  // Every item is as wide as the longest text so far times (average character width + 2),
  // and as high as the font's height + 2.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const WordListModel& model_;
};

}  // namespace vigdict::ui
