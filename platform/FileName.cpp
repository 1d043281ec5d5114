/*
 * Converts file names between the bytes the system uses and QString without losing bytes that are
 * not UTF-8. Decoding turns each such byte into a lone low surrogate, and encoding turns it back,
 * so a decoded name always encodes to its original bytes. ChosenFileName works the other way from
 * a path a dialog has shown, searching folders for the entry behind a replacement character.
 */
#include "platform/FileName.h"

#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>

namespace kv {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;
// Bytes below 0x80 always decode as themselves, so escapes start at 0x80: byte 0xFF becomes
// 0xDCFF.
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

// The length of the valid UTF-8 sequence at data (at most end), or 0 when there is none, with
// its code point.
int Sequence(const uchar* data, const uchar* end, char32_t* code) {
  const uchar lead = data[0];
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  int length = 0;
  char32_t value = 0, minimum = 0;
  if ((lead & 0xE0) == 0xC0) length = 2, value = lead & 0x1F, minimum = 0x80;
  else if ((lead & 0xF0) == 0xE0) length = 3, value = lead & 0x0F, minimum = 0x800;
  else if ((lead & 0xF8) == 0xF0) length = 4, value = lead & 0x07, minimum = 0x10000;
  else return 0;
  if (end - data < length) return 0;
  for (int i = 1; i < length; ++i) {
    if ((data[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (data[i] & 0x3F);
  }
  // Overlong forms would not survive the round trip: C0 AF has the value 0x2F and would be written
  // back as one byte. Encoded surrogates are refused because they could be mistaken for escapes.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

void AppendUtf8(QByteArray& out, char32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

// lstat does not follow links, so a dangling symbolic link still counts as an existing entry.
bool Exists(const QString& path) {
  struct stat status {};
  return ::lstat(EncodeFileName(path).constData(), &status) == 0;
}

// The one entry of folder that the dialogs show as shown, or an empty name.
QString EntryShownAs(const QString& folder, const QString& shown) {
  DIR* dir = ::opendir(EncodeFileName(folder.isEmpty() ? QStringLiteral("/") : folder).constData());
  if (!dir) return {};
  QString found;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (QFile::decodeName(name) == shown && ++matches == 1) found = DecodeFileName(name);
  }
  ::closedir(dir);
  // Different byte names can be shown alike; with two or more matches there is no telling which
  // was meant.
  return matches == 1 ? found : QString();
}

}  // namespace

QString DecodeFileName(const QByteArray& bytes) {
  QString name;
  name.reserve(bytes.size());
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  const uchar* end = data + bytes.size();
  while (data < end) {
    char32_t code = 0;
    const int length = Sequence(data, end, &code);
    if (length == 0) {
      // Only one byte is consumed, and decoding resumes at the next: E4 B8 41 gives 0xDCE4, 0xDCB8
      // and "A".
      name += QChar(char16_t(kEscapeBase + *data));
      ++data;
      continue;
    }
    name += QString::fromUcs4(&code, 1);
    data += length;
  }
  return name;
}

QByteArray EncodeFileName(const QString& name) {
  QByteArray bytes;
  bytes.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t unit = name[i].unicode();
    // Pairs come first because their second half may lie in the escape range: U+10080 is D800
    // DC80, and that DC80 is no escaped byte.
    if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
      AppendUtf8(bytes, QChar::surrogateToUcs4(unit, name[i + 1].unicode()));
      ++i;
    } else if (unit >= kFirstEscape && unit <= kLastEscape) {
      bytes += char(unit - kEscapeBase);
    } else {
      AppendUtf8(bytes, QChar::isSurrogate(unit) ? char32_t(0xFFFD) : char32_t(unit));
    }
  }
  return bytes;
}

QString ShownFileName(const QString& name) { return QFile::decodeName(EncodeFileName(name)); }

QString ChosenFileName(const QString& path) {
  if (!path.contains(QChar(0xFFFD)) || Exists(path)) return path;
  const QStringList parts = path.split(u'/');
  QString chosen;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    QString part = parts[i];
    // Each part is looked up in the folder already resolved before it, so the order from the root
    // matters. Part 0 is the text before the first slash, empty in an absolute path.
    if (i > 0 && part.contains(QChar(0xFFFD)) && !Exists(chosen + u'/' + part)) {
      const QString entry = EntryShownAs(chosen, part);
      if (entry.isEmpty()) return path;
      part = entry;
    }
    chosen += (i > 0 ? QStringLiteral("/") : QString()) + part;
  }
  return chosen;
}

}  // namespace kv
