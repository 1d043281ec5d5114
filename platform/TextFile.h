#pragma once
// Text files in code page 936 (Microsoft's table), without a byte-order mark. In memory the
// text uses "\n" between lines; on disk lines are separated by CR LF.
#include <QByteArray>
#include <QString>

class QWidget;

namespace kv {

// Largest file the memo takes; a larger one gives "Text exceeds memo capacity".
qint64 MaxTextFileBytes();
// The most lines, and the most characters in one line, that the memo takes from a file:
// laying out lines costs far more memory and time than holding their text.
qsizetype MaxTextLines();
qsizetype MaxTextLineLength();

// Bytes to text: every CR LF, lone CR or lone LF becomes "\n"; the text ends at the first NUL.
// Bytes that do not decode become U+FFFD; substitutions counts them when given.
QString DecodeCp936(const QByteArray& bytes, qsizetype* substitutions = nullptr);

// DecodeCp936 with a chosen loop for runs of ASCII (Best: the widest the processor has), also
// telling the line count and the longest line that the capacity checks use. For tests and
// benchmarks, which compare the loops with each other and with ICU.
enum class Cp936Blocks { Best, Sse2, None };
struct Cp936Measure {
  qsizetype substitutions = 0;
  qsizetype lines = 1;
  qsizetype longestLine = 0;
};
QString DecodeCp936Using(Cp936Blocks blocks, const QByteArray& bytes, Cp936Measure* measure = nullptr);

// Text to bytes: "\n" becomes CR LF. Characters the code page cannot hold become '?';
// unencodable counts them when given.
QByteArray EncodeCp936(const QString& text, qsizetype* unencodable = nullptr);
// Whether every character of the text can be written in the code page.
bool CanEncodeCp936(const QString& text);

// Reads a whole file. Throws EFOpenError (cannot open), EMemoCapacity (too large, too many or
// too long lines), EReadError (reading failed).
QString ReadTextFile(const QString& path);
// Creates or replaces the file whole. The new content goes to a file beside it first, which
// replaces the old one only when complete, keeping its permission bits; a failure leaves the
// old file as it was. Throws EFCreateError (cannot create) or EWriteError (write failed).
void WriteTextFile(const QString& path, const QString& text);

// Before writing text that the code page cannot hold: asks the user (caption "系统提示",
// warning icon, Yes/No). Returns whether to go on; true at once when everything encodes.
bool ConfirmLossyEncoding(QWidget* parent, const QString& text);

// ConfirmLossyEncoding, then WriteTextFile. Returns false when the user declined.
bool SaveTextFile(QWidget* parent, const QString& path, const QString& text);

}  // namespace kv
