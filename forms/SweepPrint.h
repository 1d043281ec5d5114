#pragma once
// A sweep on paper: its title and description, the plot across the page's width, then the
// table in columns, continued on as many pages as it takes.
#include <QString>
#include <QStringList>

#include "forms/Plot.h"

namespace kv {

class PrinterDevice;
class SweepTable;

// Throws EPrinter when the printer cannot start.
void PrintSweep(PrinterDevice& printer, const QString& title, const QStringList& description, const PlotData& plot,
                const SweepTable& table);

}  // namespace kv
