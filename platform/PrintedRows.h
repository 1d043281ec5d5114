#pragma once
// The rows of a text as paper shows them: the record window's row layouts (its wrapping, its
// tabs) at the printable width and in the printer's font, so that no part of a line is lost
// beyond the paper's right edge.
#include <QFont>
#include <QStringList>

#include "core/text/TextStore.h"

class QPaintDevice;

namespace kv {

// Every line of the text wrapped at `width` device units of `device` (nullptr: the screen) in
// `font`; a line of millions of characters is laid out a piece at a time, each piece beginning
// at the start of the last row of the one before, so the rows are those of the whole line.
QStringList PrintedRows(const TextStore& text, const QFont& font, QPaintDevice* device, qreal width);

}  // namespace kv
