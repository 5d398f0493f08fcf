// SPDX-License-Identifier: GPL-3.0-or-later
// The word list's model and item drawing (see wordview.h).
#include "browser/ui/wordview.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>

#include "platform/codepage.h"
#include "platform/qt/cptext.h"

namespace vigdict::ui {

using platform::CP_850;

// Decodes code-page 850 bytes into screen text through platform::FromCp.
QString FromCodePage(const std::string& text) { return platform::FromCp(CP_850, text); }

// Encodes screen text into code-page 850 through ToCpReplacing, which substitutes the characters
// the code page lacks.
std::string ToCodePage(const QString& text) { return platform::ToCpReplacing(CP_850, text); }

bool InCodePage(QChar c) {
  // NUL never counts as a code-page character; any other character is tested through UnicodeToCp
  // with no output buffer.
  return c.unicode() != 0 && platform::UnicodeToCp(CP_850, c.unicode(), nullptr);
}

int WordListModel::rowCount(const QModelIndex& parent) const {
  // The model is a flat list, so the row count under any valid parent is 0.
  return parent.isValid() ? 0 : static_cast<int>(list_.Size());
}

QVariant WordListModel::data(const QModelIndex& index, int role) const {
  // A row past the end gives an empty QVariant rather than reaching list_.At.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ListItem& item = list_.At(static_cast<std::size_t>(index.row()));
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return FromCodePage(item.text);
    case Qt::ToolTipRole:
      // A nonzero mark means a user word; zero means a dictionary word.
      return item.mark ? QStringLiteral("User word") : QStringLiteral("Dictionary word");
    case kMarkRole:
      return static_cast<int>(item.mark);
    default:
      return {};
  }
}

void WordListModel::Insert(WordBatch& batch) {
  // The longest length is recorded before any run goes in, so a single emit can follow the whole
  // batch.
  const std::size_t longest = list_.LongestText();
  for (const InsertRun& run : list_.PlanInsert(batch)) {
    const int first = static_cast<int>(run.position);
    // Each run from PlanInsert is a block of consecutive new rows; a run at position 4 with count
    // 3 is announced as rows 4 to 6 before InsertRunOf adds it.
    beginInsertRows({}, first, first + static_cast<int>(run.count) - 1);
    list_.InsertRunOf(batch, run);
    endInsertRows();
  }
  // Emitted only when the longest length differs after every run is in, which is what sizeHint
  // uses for the item width.
  if (list_.LongestText() != longest) emit longestChanged();
}

void WordListModel::Remove(int row) {
  // A row outside the list is ignored and nothing is announced.
  if (row < 0 || row >= rowCount()) return;
  beginRemoveRows({}, row, row);
  list_.Remove(static_cast<std::size_t>(row));
  endRemoveRows();
}

void WordListModel::Clear() {
  // Every row goes at once, so the views are reset rather than told row by row.
  beginResetModel();
  list_.Clear();
  endResetModel();
}

WordDelegate::WordDelegate(const WordListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

void WordDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  const QColor field = option.palette.color(QPalette::Base);
  const QColor ink = index.data(kMarkRole).toInt() ? kUserWordColour : kMainWordColour;
  const bool selected = option.state & QStyle::State_Selected;
  painter->save();
  // A selected item swaps the colours: the mark's colour fills the rectangle and the text is drawn
  // in the base colour.
  painter->fillRect(option.rect, selected ? ink : field);
  painter->setPen(selected ? field : ink);
  painter->setFont(option.font);
  // The text keeps 3 pixels clear on the left and 1 on the right.
  const QRect text = option.rect.adjusted(3, 0, -1, 0);
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
  if (option.state & QStyle::State_HasFocus) {
    QPen pen(selected ? field : ink, 1, Qt::DotLine);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The dotted focus frame is pulled in by one pixel on the right and bottom so it stays inside
    // the item rectangle.
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
  }
  painter->restore();
}

QSize WordDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const QFontMetrics metrics(option.font);
  // An empty list still counts as length 1, so items never get zero width; with a longest text of
  // 10 and an average width of 7, items are 10 × 9 = 90 pixels wide.
  const int longest = static_cast<int>(std::max<std::size_t>(model_.Words().LongestText(), 1));
  return {longest * (metrics.averageCharWidth() + 2), metrics.height() + 2};
}

}  // namespace vigdict::ui
