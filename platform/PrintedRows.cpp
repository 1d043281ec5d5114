#include "platform/PrintedRows.h"

#include <QTextLayout>
#include <QTextLine>

#include "platform/TextView.h"

namespace kv {

namespace {

// Where a piece of a long line ends: after the last space in its second half, or at the limit.
qsizetype PieceEnd(const QString& line, qsizetype from) {
  constexpr qsizetype kPiece = TextView::kSegment;
  const qsizetype limit = from + kPiece;
  if (limit >= line.size()) return line.size();
  for (qsizetype p = limit; p > from + kPiece / 2; --p) {
    if (line[p - 1].isSpace()) return p;
  }
  return line[limit - 1].isHighSurrogate() ? limit + 1 : limit;
}

}  // namespace

QStringList PrintedRows(const TextStore& text, const QFont& font, QPaintDevice* device, qreal width) {
  QStringList rows;
  for (qsizetype index = 0; index < text.lineCount(); ++index) {
    const QString line = text.line(index);
    qsizetype from = 0;
    for (;;) {
      const qsizetype end = PieceEnd(line, from);
      const QString piece = line.mid(from, end - from);
      QTextLayout layout(piece, font, device);
      layout.setTextOption(TextView::rowOption(piece));
      layout.beginLayout();
      for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) row.setLineWidth(width);
      layout.endLayout();
      const bool last = end == line.size();
      // The last row of a piece that another follows may be cut short: it begins the next.
      const int keep = last || layout.lineCount() < 2 ? layout.lineCount() : layout.lineCount() - 1;
      for (int i = 0; i < keep; ++i) {
        const QTextLine row = layout.lineAt(i);
        rows.append(piece.mid(row.textStart(), row.textLength()));
      }
      if (last) {
        if (layout.lineCount() == 0) rows.append(QString());
        break;
      }
      from = keep < layout.lineCount() ? from + layout.lineAt(keep).textStart() : end;
    }
  }
  return rows;
}

}  // namespace kv
