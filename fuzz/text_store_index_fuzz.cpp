// The text store's line index on any bytes, fed in pieces of any sizes: its lines are exactly
// the decoded text split at "\n", its lengths and positions agree with that text, the decoded
// text fed as lines of text reads back the same, an edit followed by its undo gives the same
// lines back, and a snapshot taken before the edits keeps the text. With the line-break bytes
// kept (a file that is no text) only CR LF splits lines, the rest decodes piece by piece around
// the kept bytes, and the store writes back exactly the bytes fed. The bytes cut at line starts
// into ranges fed to builders of their own and joined in order give the same lines. The first
// two bytes choose the piece size, the mode and the cuts.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "FuzzCheck.h"
#include "core/text/TextStore.h"
#include "core/text/TextStoreBuilder.h"
#include "core/ByteEscape.h"
#include "core/Cp936.h"

using kvfuzz::Require;

namespace {

// Lines split at CR LF, each decoded between its lone CRs and LFs, which stay as escapes.
QString KeptBreaks(const QByteArray& bytes) {
  QString text;
  qsizetype from = 0;
  for (qsizetype i = 0; i <= bytes.size(); ++i) {
    const bool end = i == bytes.size();
    if (!end && bytes[i] != '\r' && bytes[i] != '\n') continue;
    text += kv::DecodeCp936(bytes.mid(from, i - from));
    if (end) break;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      text += u'\n';
      ++i;
    } else {
      text += QChar(kv::ByteEscape(uchar(bytes[i])));
    }
    from = i + 1;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const qsizetype piece = 1 + (qsizetype(data[0]) << 8 | data[1]) % 4096;
  const bool keepBreakBytes = data[0] & 0x80;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
  // Places where a line starts (after an LF, or after a CR LF when the break bytes are kept).
  const auto lineStartFrom = [&](qsizetype at) {
    for (qsizetype lf = bytes.indexOf('\n', at); lf >= 0; lf = bytes.indexOf('\n', lf + 1))
      if (!keepBreakBytes || (lf > 0 && bytes[lf - 1] == '\r')) return lf + 1;
    return bytes.size();
  };

  kv::TextStoreBuilder builder;
  if (keepBreakBytes) builder.keepBreakBytes();
  kv::TextStore store;
  for (qsizetype at = 0; at < bytes.size(); at += piece) {
    builder.feed(bytes.constData() + at, std::min(piece, bytes.size() - at));
    store.takeFrom(builder);
  }
  builder.finish();
  store.takeFrom(builder);

  const QString text = keepBreakBytes ? KeptBreaks(bytes) : kv::DecodeCp936(bytes);
  const QStringList lines = text.split(u'\n');
  Require(store.lineCount() == lines.size(), "line count", QString::number(store.lineCount()));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    Require(store.line(i) == lines[i], "line", kvfuzz::Escaped(store.line(i)) + u'/' + kvfuzz::Escaped(lines[i]));
    Require(store.lineLength(i) == lines[i].size(), "line length");
  }
  Require(store.length() == text.size(), "length");
  Require(store.text() == text, "text");
  // The same text made from lines of text (as a generator makes it) reads back the same.
  kv::TextStoreBuilder made;
  for (qsizetype at = 0; at < text.size(); at += piece) made.feedText(QStringView(text).mid(at, piece));
  made.finish();
  kv::TextStore fromText;
  fromText.takeFrom(made);
  Require(fromText.text() == text, "text made from lines");
  Require(fromText.length() == text.size(), "length of text made from lines");

  // Three ranges cut at the line starts after two places, the second one possibly empty.
  kv::TextStoreBuilder joined;
  if (keepBreakBytes) joined.keepBreakBytes();
  const qsizetype first = lineStartFrom(bytes.size() * data[1] / 256);
  const qsizetype second = std::max(first, lineStartFrom(bytes.size() * (data[1] | 0x80) / 256));
  joined.feed(bytes.constData(), first);
  Require(first == bytes.size() || joined.atLineEnd(), "a range starts at a line end");
  for (const auto& [from, to] : {std::pair{first, second}, std::pair{second, bytes.size()}}) {
    kv::TextStoreBuilder range{kv::TextStoreBuilder::Range{}};
    if (keepBreakBytes) range.keepBreakBytes();
    for (qsizetype at = from; at < to; at += piece) range.feed(bytes.constData() + at, std::min(piece, to - at));
    Require(joined.join(range), "range joined");
  }
  joined.finish();
  kv::TextStore fromRanges;
  fromRanges.takeFrom(joined);
  Require(fromRanges.text() == text, "text joined from ranges");
  Require(fromRanges.lineCount() == lines.size(), "line count joined from ranges");

  const qsizetype middle = text.size() / 2;
  Require(store.positionOf(store.cursorAt(middle)) == middle, "position round trip");

  QByteArray written;
  store.writeCp936([&](const char* d, qsizetype n) { written.append(d, n); });
  Require(written == kv::EncodeCp936(text), "written as EncodeCp936 writes");
  if (keepBreakBytes) Require(written == bytes, "written back byte for byte");

  const kv::TextSnapshot before = store.snapshot();
  store.insert(middle, QStringLiteral("x\ny"));
  store.remove(0, std::min<qsizetype>(3, store.length()));
  Require(before.text() == text, "snapshot kept through edits");
  store.undo();
  store.undo();
  Require(store.text() == text, "edits undone");
  return 0;
}
