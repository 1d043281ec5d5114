#pragma once
// Reproducible code page 936 text for the benchmarks, made from a fixed seed.
#include <QByteArray>
#include <QtGlobal>

namespace kvbench {

enum class Mix {
  Mixed,       // about half of the bytes Chinese: record texts with labels and numbers
  AsciiHeavy,  // about a tenth Chinese: mostly numbers, units and ASCII names
};

// At most `bytes` bytes of whole lines of typical length (20 to 110 bytes) ending in CR LF;
// with lineBreaks false, one line of whole characters without any break.
QByteArray MakeCp936(qsizetype bytes, Mix mix, bool lineBreaks = true);

// "line 0" … "line N-1", CR LF after each: many short lines, cheap to make.
QByteArray MakeNumberedLines(qsizetype lines);

// 8,000,000 bytes of words of 19,999 letters separated by spaces, without a line break.
QByteArray MakeLongWordsLine();

// Lines like the record windows hold ("\n" between them), each ending with a line break.
QString MakeRecordLines(qsizetype lines);

}  // namespace kvbench
