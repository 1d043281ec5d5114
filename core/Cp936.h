#pragma once
// Code page 936 (Microsoft's table) without a byte-order mark. In memory text uses "\n"
// between lines; in bytes lines are separated by CR LF.
#include <QByteArray>
#include <QString>

namespace kv {

// Bytes to text: every CR LF, lone CR or lone LF becomes "\n"; a NUL is a character. Bytes that
// do not decode are held as their escapes (core/ByteEscape.h), so that the text encodes back to
// the same bytes; escaped counts them when given.
QString DecodeCp936(const QByteArray& bytes, qsizetype* escaped = nullptr);

// DecodeCp936 with a chosen loop for runs of ASCII (Best, what DecodeCp936 uses: the widest the
// processor has), so that each loop can be held to the same text on this processor.
enum class Cp936Blocks { Best, Sse2, None };
QString DecodeCp936Using(Cp936Blocks blocks, const QByteArray& bytes, qsizetype* escaped = nullptr);

// Text to bytes: "\n" becomes CR LF, an escaped byte that byte. Characters the code page cannot
// hold become '?'; unencodable counts them when given.
QByteArray EncodeCp936(const QString& text, qsizetype* unencodable = nullptr);
// Whether every character of the text can be written in the code page.
bool CanEncodeCp936(const QString& text);

}  // namespace kv
