/*
 * Finds the length of a restored text by keeping one length per line and splicing each edit's line
 * lengths into that list.
 */
#include "core/journal/JournalTextLength.h"

#include <numeric>
#include <vector>

namespace kv::journal {
namespace {
// A text with n breaks gives n + 1 entries, so even an empty text gives one and front() and back()
// are valid.
std::vector<qint64> LineLengths(QStringView text) {
  std::vector<qint64> lengths;
  qsizetype start = 0;
  for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', start)) {
    lengths.push_back(at - start);
    start = at + 1;
  }
  lengths.push_back(text.size() - start);
  return lengths;
}
}  // namespace

std::optional<qint64> RestoredTextLength(const JournalState& state) {
  if (state.base != JournalState::Base::Snapshot) return std::nullopt;
  std::vector<qint64> lines = LineLengths(state.snapshot);
  for (const Edit& edit : state.edits) {
    const qint64 count = qint64(lines.size());
    if (edit.from.line >= count || edit.to.line >= count || edit.from.column > lines[size_t(edit.from.line)] ||
        edit.to.column > lines[size_t(edit.to.line)])
      return std::nullopt;
    std::vector<qint64> put = LineLengths(edit.text);
    // The kept head and tail join the new text's outer lines: "a\nbcd" over columns 2 to 4 of a
    // 6-unit line turns {1, 3} into {3, 5}.
    put.front() += edit.from.column;
    put.back() += lines[size_t(edit.to.line)] - edit.to.column;
    const auto first = lines.begin() + edit.from.line;
    lines.erase(first, lines.begin() + edit.to.line + 1);
    lines.insert(lines.begin() + edit.from.line, put.begin(), put.end());
  }
  // Each line but the last adds one break.
  return std::accumulate(lines.begin(), lines.end(), qint64(0)) + qint64(lines.size()) - 1;
}

}  // namespace kv::journal
