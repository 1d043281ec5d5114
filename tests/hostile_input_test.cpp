// Hostile texts in every numeric field of every dialog, through the real dialogs. A text that
// is a number must give exactly what the plain spelling of that number gives; a text that is no
// number must give exactly what "x" gives, with the text itself named in the conversion error;
// a number beyond the double range, the same with "Floating point overflow" instead.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/Memo.h"
#include "support/AppFixture.h"

using kvtest::AppTest;
using kvtest::FindDialog;

namespace {

struct DialogCase {
  const char* name;                    // objectName of the dialog
  const char* menu;                    // objectName of its menu item
  std::vector<const char*> calculate;  // buttons that read the fields
  std::vector<const char*> fields;     // the numeric inputs
  bool integer = false;                // read with the integer conversion
  bool clearsFirst = false;            // the memo is emptied before the fields are read
};

const std::vector<DialogCase>& Dialogs() {
  static const std::vector<DialogCase> dialogs = {
      {"FrmAreaRetangle", "MnuAreaRetangle", {"BtnCalc"}, {"EditLen", "EditWidth"}},
      {"FrmAreaCircle", "MnuCircle", {"BtnCalcArea"}, {"EditD", "EditR"}},
      {"FrmEll", "MnuEllipseCalc", {"BtnCalc"}, {"EditA", "EditB"}},
      {"FrmPCalc", "MnuEP", {"BtnCalc"}, {"EditM", "EditV"}},
      {"FrmFMa", "MnuFMa", {"BtnCalcA", "BtnF", "BtnCalcM"}, {"EditF", "EditM", "EditA"}},
      {"FrmF2P", "MnuF2P", {"BtnCalcP", "BtnCalcV", "BtnCalcF"}, {"EditF", "EditV", "EditP"}},
      {"FrmRound", "MnuRound", {"BtnCalc"}, {"EditRound", "EditM", "EditD", "EditP", "EditG"}, false, true},
      {"FrmNCalc", "MnuNCalc", {"BtnCalc"},
       {"EditR", "EditRc", "EditRn", "EditCoreRatio", "EditNNum", "EditLevelNum", "EditM", "EditAtom", "EditInitN",
        "EditAutoShot"},
       false, true},
      {"FrmAtomR", "MnuAtomCoreR", {"BtnCalc"}, {"EditM"}, false, true},
      {"FrmLuAtom", "MnuLuAtom", {"BtnCalc"}, {"EditV", "EditQ", "EditLiziM", "EditCoreQ"}, false, true},
      {"FrmMa", "MnuMA", {"BtnCalc"}, {"EditA", "EditN0"}, false, true},
      {"FrmCLife", "MnuCLife", {"BtnCalc"},
       {"EditP", "EditMaxV", "EditMinV", "EditFrecit", "EditFMain", "EditC", "EditRESR", "EditTa", "EditRth",
        "EditTMax", "EditLo"},
       false, true},
      {"FrmGenStrs", "MnuGenStrs", {"BtnGen"}, {"EditBegNum", "EditEndNum"}},
      {"FrmGenStr", "MnuStr", {"BtnGen"}, {"EditStr", "EditStrInc", "EditEnd", "EditEndInc", "EditCount"}, true},
  };
  return dialogs;
}

enum class Expect { Invalid, Overflow, Same };

struct Hostile {
  const char* name;
  QString text;
  Expect asFloat;
  Expect asInteger;
  QString plain = {};  // the plain spelling, for Same
  bool paste = false;
};

std::vector<Hostile> HostileTexts() {
  using E = Expect;
  const QString zeros5000(5000, u'0');
  return {
      {"empty", "", E::Invalid, E::Invalid},
      {"blanks only", "   ", E::Invalid, E::Invalid},
      {"blanks around", "  3  ", E::Same, E::Invalid, "3"},
      {"blanks and a sign before", "   +3", E::Same, E::Same, "3"},
      {"5000 leading zeros", zeros5000 + "3", E::Same, E::Same, "3"},
      {"5000 zeros after the point", "3." + zeros5000, E::Same, E::Invalid, "3"},
      {"5000 nines that round to 3", "2." + QString(5000, u'9'), E::Same, E::Invalid, "3"},
      {"4000 zeros undone by the exponent", "3" + QString(4000, u'0') + "E-4000", E::Same, E::Invalid, "3"},
      {"3000 zeros in the exponent", "3E+" + QString(3000, u'0'), E::Same, E::Invalid, "3"},
      {"5000 digits", QString(5000, u'9'), E::Invalid, E::Invalid},
      {"beyond the double range", "1E400", E::Overflow, E::Invalid},
      {"400 digits", "1" + QString(400, u'0'), E::Overflow, E::Invalid},
      {"beyond the extended range", "1E5000", E::Invalid, E::Invalid},
      {"huge exponent", "1E" + QString(30, u'9'), E::Invalid, E::Invalid},
      {"huge negative exponent", "1E-" + QString(30, u'9'), E::Same, E::Invalid, "0"},
      {"below the double range", "1E-400", E::Same, E::Invalid, "0"},
      {"NUL after", QStringLiteral("3") + QChar(0), E::Invalid, E::Invalid},
      {"NUL before", QString(QChar(0)) + "3", E::Invalid, E::Invalid},
      {"tab", "3\t", E::Invalid, E::Invalid},
      {"escape sequence", "\x1b[3m", E::Invalid, E::Invalid},
      {"CR LF", "3\r\n", E::Invalid, E::Invalid},
      {"right-to-left mark", QStringLiteral("\u200F3"), E::Invalid, E::Invalid},
      {"left-to-right mark after", QStringLiteral("3\u200E"), E::Invalid, E::Invalid},
      {"no-break space", QStringLiteral("\u00A03"), E::Invalid, E::Invalid},
      {"full-width digits", QStringLiteral("３．５"), E::Same, E::Invalid, "3.5"},
      {"full-width sign and digit", QStringLiteral("＋３"), E::Same, E::Same, "+3"},
      {"ideographic space", QStringLiteral("３\u3000"), E::Invalid, E::Invalid},
      {"Arabic-Indic digit", QStringLiteral("٣"), E::Invalid, E::Invalid},
      {"emoji", QStringLiteral("3😀"), E::Invalid, E::Invalid},
      {"lone surrogate", QStringLiteral("3") + QChar(0xD800), E::Invalid, E::Invalid},
      {"comma for the point", "3,0", E::Invalid, E::Invalid},
      {"hexadecimal after $", "$3", E::Invalid, E::Same, "3"},
      {"hexadecimal after 0x", "0x3", E::Invalid, E::Same, "3"},
      {"100,000 characters pasted", "1" + QString(99999, u'0'), E::Invalid, E::Invalid, "", true},
  };
}

// Everything a calculation can change, and the boxes it showed.
struct Outcome {
  QStringList boxes;
  QStringList fields;
  QString memo;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  auto shorten = [](const QString& s) { return (s.size() > 300 ? s.left(300) + "..." : s).toStdString(); };
  *out << "\n  boxes: " << shorten(o.boxes.join(" / ")) << "\n  fields: " << shorten(o.fields.join(" | "))
       << "\n  memo: " << shorten(o.memo);
}

// The outcome with one text written as another: in field texts that are exactly it, in the
// quoted text of an error box, and in the memo, where some dialogs echo a field as typed.
Outcome Respelled(Outcome o, const QString& from, const QString& to) {
  for (QString& field : o.fields)
    if (field == from) field = to;
  for (QString& box : o.boxes) box.replace('\'' + from + '\'', '\'' + to + '\'');
  if (from.size() >= 2 && !from.trimmed().isEmpty()) o.memo.replace(from, to);
  return o;
}

const QString kMemoBefore = QStringLiteral("前一次的结果\n");

// A dialog's result memo, a QPlainTextEdit or (the generators') the program's own text view.
QWidget* ResultMemo(QDialog* dialog) { return dialog->findChild<QWidget*>(QStringLiteral("Memo")); }
void SetMemoText(QWidget* memo, const QString& text) {
  if (auto* edit = qobject_cast<QPlainTextEdit*>(memo)) edit->setPlainText(text);
  else if (auto* view = qobject_cast<kv::TextView*>(memo)) view->setPlainText(text);
}
QString MemoTextOf(QWidget* memo) {
  if (auto* edit = qobject_cast<QPlainTextEdit*>(memo)) return kv::MemoText(edit);
  if (auto* view = qobject_cast<kv::TextView*>(memo)) return kv::MemoText(view);
  return {};
}

}  // namespace

class HostileInputTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    for (const DialogCase& dialogCase : Dialogs()) {
      QDialog* dialog = FindDialog(dialogCase.name);
      if (!dialog) continue;
      for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) defaultTexts_.emplace_back(edit, edit->text());
      for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) defaultChecks_.emplace_back(box, box->isChecked());
    }
  }

  // Back to the state after start-up, with a line in the memo so that clearing shows.
  void Reset(QDialog* dialog) {
    for (auto& [edit, text] : defaultTexts_) {
      if (edit->window() != dialog) continue;
      const QSignalBlocker quiet(edit);
      edit->setText(text);
    }
    for (auto& [box, checked] : defaultChecks_) {
      if (box->window() != dialog) continue;
      const QSignalBlocker quiet(box);
      box->setChecked(checked);
    }
    if (QWidget* memo = ResultMemo(dialog)) SetMemoText(memo, kMemoBefore);
    ui.boxes.clear();
  }

  // Puts the text into the field as typing or pasting would and presses the button. Returns the
  // outcome and, in `held`, the text the field took.
  Outcome Run(QDialog* dialog, QLineEdit* field, QPushButton* button, const QString& text, bool paste = false,
              QString* held = nullptr) {
    Reset(dialog);
    if (paste) {
      QApplication::clipboard()->setText(text);
      field->selectAll();
      field->paste();
    } else {
      field->setText(text);
    }
    // The circle's fields rewrite each other as soon as they hold a number.
    if (held) *held = paste ? field->text() : text;
    button->click();
    Outcome outcome;
    for (const kvtest::Shown& box : ui.boxes)
      outcome.boxes << box.text + " | " + box.caption + (box.icon == kv::MsgIcon::Error ? " | error" : " | other");
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) outcome.fields << edit->text();
    if (QWidget* memo = ResultMemo(dialog)) outcome.memo = MemoTextOf(memo);
    return outcome;
  }

  QString DefaultText(const QLineEdit* field) const {
    for (const auto& [edit, text] : defaultTexts_)
      if (edit == field) return text;
    return {};
  }

  std::vector<std::pair<QLineEdit*, QString>> defaultTexts_;
  std::vector<std::pair<QCheckBox*, bool>> defaultChecks_;
};

TEST_F(HostileInputTest, EveryNumericFieldTakesHostileTextsAsTheirPlainSpellingOrAsNoNumber) {
  const std::vector<Hostile> hostile = HostileTexts();
  for (const DialogCase& dialogCase : Dialogs()) {
    SCOPED_TRACE(dialogCase.name);
    QDialog* dialog = FindDialog(dialogCase.name);
    ASSERT_NE(dialog, nullptr);
    const QString invalidX =
        dialogCase.integer ? QStringLiteral("'x' is not a valid integer value.") : QStringLiteral("'x' is not a valid floating point value.");
    for (const char* fieldName : dialogCase.fields) {
      SCOPED_TRACE(fieldName);
      auto* field = dialog->findChild<QLineEdit*>(QLatin1String(fieldName));
      ASSERT_NE(field, nullptr);
      bool converted = false;
      for (const char* buttonName : dialogCase.calculate) {
        SCOPED_TRACE(buttonName);
        auto* button = dialog->findChild<QPushButton*>(QLatin1String(buttonName));
        ASSERT_NE(button, nullptr);
        const Outcome noNumber = Run(dialog, field, button, QStringLiteral("x"));
        if (std::any_of(noNumber.boxes.begin(), noNumber.boxes.end(),
                        [&](const QString& box) { return box.startsWith(invalidX); })) {
          converted = true;
          // Only the error (the circle's radius is read twice: as typed and by the calculation).
          // The memo: emptied first and then at most the lines written before this field is
          // read (what the default text gives, cut at a line), or else as it was.
          for (const QString& box : noNumber.boxes) EXPECT_EQ(box, invalidX + " | Kelvora | error");
          if (ResultMemo(dialog)) {
            if (dialogCase.clearsFirst) {
              const QString full = Run(dialog, field, button, DefaultText(field)).memo;
              EXPECT_TRUE(full.startsWith(noNumber.memo) && (noNumber.memo.isEmpty() || noNumber.memo.endsWith(u'\n')))
                  << noNumber.memo.toStdString();
            } else {
              EXPECT_EQ(noNumber.memo, kMemoBefore);
            }
          }
        }
        std::map<QString, Outcome> plain;
        for (const Hostile& h : hostile) {
          SCOPED_TRACE(h.name);
          QString held;
          const Outcome seen = Run(dialog, field, button, h.text, h.paste, &held);
          if (h.paste) {
            EXPECT_TRUE(!held.isEmpty() && h.text.startsWith(held));
          }
          const Expect expect = dialogCase.integer ? h.asInteger : h.asFloat;
          if (expect == Expect::Same) {
            if (!plain.count(h.plain)) plain[h.plain] = Run(dialog, field, button, h.plain);
            EXPECT_EQ(Respelled(seen, held, h.plain), plain[h.plain]);
            continue;
          }
          Outcome expected = noNumber;
          if (expect == Expect::Overflow)
            for (QString& box : expected.boxes) box.replace(invalidX, QStringLiteral("Floating point overflow."));
          EXPECT_EQ(Respelled(seen, held, QStringLiteral("x")), expected);
        }
      }
      EXPECT_TRUE(converted) << "no calculate button reads this field";
    }
  }
}

// A hundred thousand characters pasted into each numeric field of each dialog opened from its
// menu: the conversion error names what the field holds, and the dialog still closes.
TEST_F(HostileInputTest, PastingAHundredThousandCharactersLeavesEveryDialogWorking) {
  const QString pasted = QString(100000, u'7');
  for (const DialogCase& dialogCase : Dialogs()) {
    SCOPED_TRACE(dialogCase.name);
    auto* menu = FrmMain->findChild<QAction*>(QLatin1String(dialogCase.menu));
    QDialog* dialog = FindDialog(dialogCase.name);
    ASSERT_TRUE(menu && dialog);
    bool acted = false;
    QStringList held;
    kvtest::WhenModal([&](QWidget* modal) {
      acted = modal == dialog;
      for (const char* fieldName : dialogCase.fields) {
        auto* field = dialog->findChild<QLineEdit*>(QLatin1String(fieldName));
        QApplication::clipboard()->setText(pasted);
        field->selectAll();
        field->paste();
        held << field->text();
        for (const char* buttonName : dialogCase.calculate) dialog->findChild<QPushButton*>(QLatin1String(buttonName))->click();
        field->setText(QStringLiteral("1"));
      }
      dialog->close();
    });
    ui.boxes.clear();
    menu->trigger();
    ASSERT_TRUE(acted) << "the menu did not show the dialog modally";
    EXPECT_FALSE(dialog->isVisible());
    const QString kind = dialogCase.integer ? QStringLiteral("integer") : QStringLiteral("floating point");
    for (const QString& text : held) {
      EXPECT_TRUE(!text.isEmpty() && pasted.startsWith(text));
      const QString message = '\'' + text + "' is not a valid " + kind + " value.";
      EXPECT_TRUE(std::any_of(ui.boxes.begin(), ui.boxes.end(), [&](const kvtest::Shown& b) { return b.text == message; }));
    }
  }
}
