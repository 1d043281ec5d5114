// What a record window read and the user did not change is written back by 保存文件 byte for
// byte: bytes that do not decode, NUL bytes and files that are no text at all (binaries, UTF-16
// without a mark). Only characters the user adds that the code page lacks ask before saving.
#include <QApplication>
#include <QTemporaryDir>

#include <random>

#include "core/ByteEscape.h"
#include "core/Cp936.h"
#include "platform/Memo.h"
#include "platform/TextView.h"
#include "support/AppFixture.h"
#include "support/Files.h"

using kvtest::AppTest;
using kvtest::ReadBytes;
using kvtest::WriteBytes;

namespace {

QByteArray B(const char* bytes, qsizetype size) { return QByteArray(bytes, size); }
#define B(literal) B(literal, sizeof(literal) - 1)

// An executable's shape: a header, runs of NULs, and every byte value, lone CRs and LFs among
// them, in a random order.
QByteArray ElfLike() {
  QByteArray bytes = B("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0");
  bytes += QByteArray(300, '\0');
  std::mt19937 random(151344);
  for (int i = 0; i < 40000; ++i) bytes += char(random() % 256);
  bytes += B("\r\n\n\r\0\r");
  return bytes;
}

QByteArray Utf16WithoutMark(const QString& text) {
  return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

class KeptBytesTest : public AppTest {
 protected:
  QTemporaryDir dir;
};

TEST_F(KeptBytesTest, AnUnchangedSaveWritesBackEveryByteRead) {
  // Lines ended by lone LFs across more than a read block, and a NUL only after them: the file
  // is read again as no text.
  const QByteArray lateNul = QByteArray("line\n").repeated(300000) + B("\0end\r");
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"an executable", ElfLike()},
      {"4 KiB of NULs", QByteArray(4096, '\0')},
      {"text, NUL, text", B("first line\r\nsecond\0\x01\x02 third\r\n\xD6\xD0\r\nlast")},
      {"bytes no code page 936 character has", B("a\xFE" "b\r\n\xD6\xD0\x81\x20\r\n\x80\xFF\r\nend\xB0")},
      {"no UTF-8 in a file marked UTF-8", B("\xEF\xBB\xBF\xE4\xB8\xAD\xFF\xC3\r\n\xE6\x96\r\n\xED\xA0\x80")},
      {"UTF-16 without a mark", Utf16WithoutMark(u"UTF-16 文本\r\n第二行\n"_qs)},
      {"a NUL after a read block of lone LFs", lateNul},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = dir.filePath(QString::fromLatin1(c.name));
    WriteBytes(file, c.bytes);
    TFrmNote* note = OpenThroughMenu(file);
    ASSERT_NE(note, nullptr);
    FrmMain->MnuSave->trigger();
    EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join(u'|').toStdString();
    EXPECT_TRUE(ReadBytes(file) == c.bytes) << ReadBytes(file).left(200).toHex(' ').toStdString();
    ui.boxes.clear();
  }
}

// NUL is a character of the text, and a byte that does not decode stands where it was; lone
// CRs and LFs of a file with a NUL stay in their lines.
TEST_F(KeptBytesTest, NulsAndBytesThatDoNotDecodeAreCharactersOfTheText) {
  const QChar nul(u'\0');
  const auto esc = [](uchar byte) { return QChar(kv::ByteEscape(byte)); };
  const struct {
    const char* name;
    QByteArray bytes;
    QString text;
  } cases[] = {
      {"text, NUL, text", B("ab\0cd\r\nef"), u"ab"_qs + nul + u"cd\nef"_qs},
      {"a bad byte", B("\xD6\xD0\xFE\r\n"), u"中"_qs + esc(0xFE) + u"\n"_qs},
      {"lone breaks beside a NUL", B("a\nb\0\rc\r\nd\r"), u"a"_qs + esc('\n') + u"b"_qs + nul + esc('\r') + u"c\nd"_qs + esc('\r')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = dir.filePath(QStringLiteral("shown.txt"));
    WriteBytes(file, c.bytes);
    TFrmNote* note = OpenThroughMenu(file);
    EXPECT_TRUE(kv::MemoText(note->Memo) == c.text) << kv::MemoText(note->Memo).toStdString();
  }
}

// A character the user adds that code page 936 lacks asks, whatever bytes the file kept; Yes
// writes it as '?' and every kept byte as it was.
TEST_F(KeptBytesTest, OnlyACharacterTheUserAddsAsksBeforeSaving) {
  const QString file = dir.filePath(QStringLiteral("typed.txt"));
  WriteBytes(file, B("\xFE\0ok\r\n"));
  TFrmNote* note = OpenThroughMenu(file);
  note->AppendLine(QStringLiteral("¥5"));
  ui.answers = {kv::MsgResult::No};
  FrmMain->MnuSave->trigger();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, QStringLiteral("文本中有些字符不能按GBK(代码页936)保存，保存后将被替换为“?”。是否仍然保存？"));
  EXPECT_TRUE(ReadBytes(file) == B("\xFE\0ok\r\n"));
  ui.answers = {kv::MsgResult::Yes};
  FrmMain->MnuSave->trigger();
  EXPECT_EQ(ui.boxes.size(), 2u);
  EXPECT_TRUE(ReadBytes(file) == B("\xFE\0ok\r\n?5\r\n")) << ReadBytes(file).toHex(' ').toStdString();
}

// A NUL shows as the symbol for null and a kept byte as the replacement character: the view
// draws each exactly as it draws that symbol, never as nothing.
TEST(KeptBytesView, NulsAndKeptBytesAreDrawnAsSymbols) {
  const auto drawn = [](const QString& text) {
    kv::TextView view;
    view.resize(300, 80);
    view.setPlainText(text);
    view.show();
    QApplication::processEvents();
    return view.viewport()->grab().toImage();
  };
  const QString nul(QChar(u'\0')), kept(QChar(kv::ByteEscape(0xFE)));
  EXPECT_EQ(drawn(u"ab"_qs + nul + u"c"_qs), drawn(u"ab\u2400c"_qs));
  EXPECT_EQ(drawn(u"ab"_qs + kept + u"c"_qs), drawn(u"ab\uFFFDc"_qs));
  EXPECT_NE(drawn(u"ab"_qs + nul + u"c"_qs), drawn(u"abc"_qs));
}

}  // namespace
