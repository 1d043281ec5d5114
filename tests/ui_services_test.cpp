// The real services on Qt, each window opened for real, inspected and answered while it is up:
// message boxes, file dialogs, progress dialogs, modal forms, in Qt's Chinese texts.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "platform/Ui.h"
#include "support/AppFixture.h"
#include "support/Wait.h"

using kvtest::WhenModal;

namespace {

// A box that the dialog under test opens on its own (Qt's refusal of a name) would block the
// test: it is closed and reported.
class NoNestedBoxes {
 public:
  // Polls every 20 ms, and the timer also fires inside the event loop of a running dialog, which
  // is when a nested box would hold everything up. Only a QMessageBox is touched: the file dialog
  // under test is modal too, but fails the cast and stays open. The lambda captures this, which is
  // sound because the timer that calls it is a member and stops when the object goes.
  NoNestedBoxes() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen << box->text();
        box->reject();
      }
    });
    timer_.start(20);
  }
  // The texts of the boxes closed so far. Closing a box only keeps the run moving; the tests still
  // fail on it because they require this list to be empty.
  QStringList seen;

 private:
  QTimer timer_;
};

// The request shared by the file dialog tests: a default extension written without its dot, two
// description and pattern pairs separated by pipes, and a folder as the starting point. A test
// that wants a name offered as well replaces initialPath with a full file path.
kv::FileDialogRequest TextFileRequest(const QString& folder) {
  kv::FileDialogRequest request;
  request.defaultExt = "txt";
  request.filter = QStringLiteral("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*");
  request.initialPath = folder;
  return request;
}

// Reads the filter descriptions as the user sees them, from the combo box that Qt's own widget
// dialog names fileTypeCombo. If there is no such child the list comes back empty, so the caller's
// comparison fails instead of a null pointer being used.
QStringList ComboTexts(const QFileDialog* dialog) {
  QStringList texts;
  if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}

}  // namespace

// The input alternates description and patterns. Patterns separated by semicolons end up separated
// by spaces inside the parentheses, and pairs are joined with ";;". In the third case "*.txt; *.*"
// loses the space after the semicolon and becomes "*.txt *".
TEST(QtFilter, PipesBecomeQtFiltersWithTheDescriptionKept) {
  struct Case {
    const char* pipes;
    const char* qt;
  };
  const Case cases[] = {
      {"文本文件(*.txt)|*.txt|所有文件(*.*)|*.*", "文本文件(*.txt) (*.txt);;所有文件(*.*) (*)"},
      {"图片|*.jpg;*.png", "图片 (*.jpg *.png)"},
      {"文本或任意|*.txt; *.*", "文本或任意 (*.txt *)"},
      {"多点|*.tar.*", "多点 (*.tar.*)"},   // only "*.*" itself means every name
      {"a|*.a|b", "a (*.a)"},             // a description without patterns is dropped
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::QtFilterFromPipes(QString::fromUtf8(c.pipes)), QString::fromUtf8(c.qt)) << c.pipes;
}

// The open dialog: Qt's translated title, the descriptions as the program wrote them, every
// file under "所有文件(*.*)" (dots or not), and a typed name that does not exist is returned,
// with the default extension when it has none.
TEST(QtFileDialogs, OpenListsEveryFileAndReturnsATypedMissingName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // README has no dot, so it shows up only if "*.*" was turned into "*"; notes.txt is the one name
  // that passes the text filter. Each QFile closes as its loop turn ends, leaving an empty file.
  for (const char* name : {"README", "notes.txt"}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  NoNestedBoxes boxes;
  QString title;
  QStringList filters;
  QStringList listedAll;
  QStringList listedText;
  bool anyFile = false;
  // Registered before openFileName because that call returns only once the dialog has closed. The
  // callback copies what it sees into the locals above, and they are compared afterwards, when the
  // dialog is no longer needed. An ASSERT in here leaves only the lambda, not the test.
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_TRUE(dialog);
    title = dialog->windowTitle();
    // AnyFile together with AcceptOpen is what lets a missing name through; with ExistingFile Qt
    // would answer such a name with a message box.
    anyFile = dialog->fileMode() == QFileDialog::AnyFile && dialog->acceptMode() == QFileDialog::AcceptOpen;
    filters = ComboTexts(dialog);
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_TRUE(model);
    // Names directly inside the temporary folder, as the model holds them under the current
    // filter. They are sorted so that the comparison does not depend on the order of the model's
    // rows.
    const auto listed = [&] {
      QStringList names;
      const QModelIndex folder = model->index(dir.path());
      for (int row = 0; row < model->rowCount(folder); ++row) names << model->index(row, 0, folder).data().toString();
      names.sort();
      return names;
    };
    // QFileSystemModel reads folders in the background, so the rows arrive some time after the
    // dialog opens and have to be waited for. One of the two files passes "*.txt".
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed().size() == 1; }, 5000));
    listedText = listed();
    // Index 1 is the filter for all files. value() gives an empty string if that entry is missing,
    // where operator[] would be out of range.
    dialog->selectNameFilter(dialog->nameFilters().value(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed().size() == 2; }, 5000));
    listedAll = listed();
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setText(QStringLiteral("不存在"));
    QTest::keyClick(name, Qt::Key_Return);
  });
  const std::optional<QString> chosen = kv::QtUi().openFileName(TextFileRequest(dir.path()));
  EXPECT_EQ(title, QStringLiteral("打开"));
  EXPECT_TRUE(anyFile);
  EXPECT_EQ(filters, (QStringList{"文本文件(*.txt)", "所有文件(*.*)"}));
  EXPECT_EQ(listedText, QStringList{"notes.txt"});
  EXPECT_EQ(listedAll, (QStringList{"README", "notes.txt"}));
  EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join(" | ").toStdString();
  // The typed name has no extension and names no file, so "txt" is appended and the result is the
  // full path in the temporary folder.
  EXPECT_EQ(chosen, std::optional<QString>(dir.filePath(QStringLiteral("不存在.txt"))));
}

// Runs the save dialog twice: with a new name, which gains ".txt", and with the name of a file
// already on disk, which must come back unchanged. Qt's overwrite question would be a QMessageBox,
// so NoNestedBoxes would record it and the check on seen would fail.
TEST(QtFileDialogs, SaveHasTheTranslatedTitleAndAddsTheDefaultExtension) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile existing(dir.filePath("old.txt"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  struct Case {
    QString typed;
    QString chosen;
  };
  const Case cases[] = {{"新文件", "新文件.txt"}, {"old.txt", "old.txt"}};  // replaced without a question
  for (const Case& c : cases) {
    // Made anew for each case, so a box seen in one case is not counted against the next.
    NoNestedBoxes boxes;
    QString title;
    QStringList filters;
    WhenModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_TRUE(dialog);
      title = dialog->windowTitle();
      filters = ComboTexts(dialog);
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_TRUE(name);
      name->setText(c.typed);
      QTest::keyClick(name, Qt::Key_Return);
    });
    const std::optional<QString> chosen = kv::QtUi().saveFileName(TextFileRequest(dir.path()));
    EXPECT_EQ(title, QStringLiteral("另存为"));
    EXPECT_EQ(filters, (QStringList{"文本文件(*.txt)", "所有文件(*.*)"}));
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join(" | ").toStdString();
    EXPECT_EQ(chosen, std::optional<QString>(dir.filePath(c.chosen))) << c.typed.toStdString();
  }
}

// The save dialog for a text offers the three encodings below the file type, the window's own
// chosen at first, reached by its mnemonic; what is chosen there comes back with the name.
TEST(QtFileDialogs, SavingATextOffersItsEncodingBelowTheFileType) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  NoNestedBoxes boxes;
  QStringList encodings;
  QString offered, label;
  bool belowTheType = false, inside = false;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_TRUE(dialog);
    auto* choice = dialog->findChild<QComboBox*>(QStringLiteral("encoding"));
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_TRUE(choice && types);
    for (int i = 0; i < choice->count(); ++i) encodings << choice->itemText(i);
    offered = choice->currentText();
    for (const QLabel* l : dialog->findChildren<QLabel*>())
      if (l->buddy() == choice) label = l->text();
    const QRect shown(choice->mapTo(dialog, QPoint()), choice->size());
    belowTheType = choice->isVisible() && shown.top() >= types->mapTo(dialog, QPoint()).y() + types->height();
    inside = dialog->rect().contains(shown);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog, Qt::Key_E, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), choice);
    choice->setCurrentIndex(2);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setText(QStringLiteral("带标记"));
    QTest::keyClick(name, Qt::Key_Return);
  });
  const std::optional<kv::SaveTextChoice> chosen = kv::QtUi().saveTextFileName(TextFileRequest(dir.path()), kv::TextEncoding::Utf8);
  EXPECT_EQ(encodings, (QStringList{"GBK(代码页936)", "UTF-8", "UTF-8，带字节顺序标记(BOM)"}));
  EXPECT_EQ(offered, QStringLiteral("UTF-8"));
  EXPECT_EQ(label, QStringLiteral("编码(&E):"));
  EXPECT_TRUE(belowTheType);
  EXPECT_TRUE(inside);
  EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join(" | ").toStdString();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->path, dir.filePath(QStringLiteral("带标记.txt")));
  EXPECT_EQ(chosen->encoding, kv::TextEncoding::Utf8WithBom);
}

// A name typed without an extension opens the file of that name when there is one, else the
// name with the default extension.
TEST(QtFileDialogs, OpenAddsTheDefaultExtensionToANameThatNamesNoFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"in.txt", "README", "a.log"}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  struct Case {
    const char* typed;
    const char* opened;
  };
  // "in" names no file, so it becomes "in.txt". "README" has no extension either but exists, so it
  // is left alone. "a.log" keeps its own extension, and "new" gets the default one although
  // "new.txt" does not exist.
  const Case cases[] = {{"in", "in.txt"}, {"README", "README"}, {"a.log", "a.log"}, {"new", "new.txt"}};
  for (const Case& c : cases) {
    NoNestedBoxes boxes;
    WhenModal([&](QWidget* modal) {
      auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_TRUE(name);
      name->setText(QString::fromLatin1(c.typed));
      QTest::keyClick(name, Qt::Key_Return);
    });
    const std::optional<QString> chosen = kv::QtUi().openFileName(TextFileRequest(dir.path()));
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join(" | ").toStdString();
    EXPECT_EQ(chosen, std::optional<QString>(dir.filePath(QString::fromLatin1(c.opened)))) << c.typed;
  }
}

// The save dialog offers the name last chosen as it was, under the first filter that shows it,
// and Enter writes that name.
TEST(QtFileDialogs, SaveOffersTheLastNameAsChosen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* last;
    const char* filter;
  };
  // "b.log" fails "*.txt" and falls to the second filter, "c.txt" matches the first, and "README"
  // is shown only by the one for all names. The test creates none of these files.
  const Case cases[] = {{"b.log", "所有文件(*.*)"}, {"c.txt", "文本文件(*.txt)"}, {"README", "所有文件(*.*)"}};
  for (const Case& c : cases) {
    NoNestedBoxes boxes;
    QString offered;
    QString filter;
    WhenModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_TRUE(dialog);
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_TRUE(name);
      // Read before Enter is sent, with the field untouched, so this is the dialog's own offer and
      // the accepted name follows from it alone.
      offered = name->text();
      filter = dialog->selectedNameFilter();
      QTest::keyClick(name, Qt::Key_Return);
    });
    kv::FileDialogRequest request = TextFileRequest(dir.path());
    request.initialPath = dir.filePath(QString::fromUtf8(c.last));
    const std::optional<QString> chosen = kv::QtUi().saveFileName(request);
    EXPECT_EQ(offered, QString::fromUtf8(c.last));
    EXPECT_EQ(filter, QString::fromUtf8(c.filter)) << c.last;
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join(" | ").toStdString();
    // A name without extension gets the default one, as a typed name does.
    const QString written = QString::fromUtf8(c.last) + (QString::fromUtf8(c.last).contains('.') ? "" : ".txt");
    EXPECT_EQ(chosen, std::optional<QString>(dir.filePath(written))) << c.last;
  }
}

// The file list in Chinese whatever the session's locale (the tests run under C.UTF-8): the
// types, sizes and dates; and at the width the dialog opens with no column is cut, nor a place.
TEST(QtFileDialogs, TheFileListIsChineseAndNoColumnIsCut) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("子文件夹")));
  QFile file(dir.filePath("notes.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(50, 'a'));
  file.flush();
  ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)), QFileDevice::FileModificationTime));
  file.close();
  QStringList folderRow;
  QStringList fileRow;
  QStringList headers;
  QStringList cut;
  int headerLength = 0;
  int visibleWidth = 0;
  QRect frame;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_TRUE(dialog);
    dialog->selectNameFilter(dialog->nameFilters().value(1));
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(tree);
    QAbstractItemModel* model = tree->model();
    const auto rows = [&] { return model->rowCount(tree->rootIndex()); };
    const auto cell = [&](int row, int column) { return model->index(row, column, tree->rootIndex()).data().toString(); };
    // The types and dates are filled in after the names, by the model's own thread.
    const auto filledIn = [&] {
      if (rows() != 2) return false;
      for (int row = 0; row < 2; ++row)
        if (cell(row, 2).isEmpty() || cell(row, 3).isEmpty()) return false;
      return true;
    };
    ASSERT_TRUE(kvtest::WaitFor(filledIn));
    for (int row = 0; row < 2; ++row) {
      QStringList cells;
      for (int column = 0; column < 4; ++column) cells << cell(row, column);
      (cells[0] == QStringLiteral("notes.txt") ? fileRow : folderRow) = cells;
    }
    QHeaderView* header = tree->header();
    for (int column = 0; column < 4; ++column) {
      headers << model->headerData(column, Qt::Horizontal).toString();
      const int needed = std::max(header->sectionSizeHint(column),
                                  static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(column));
      if (needed > header->sectionSize(column))
        cut << QStringLiteral("%1: %2 > %3").arg(headers.back()).arg(needed).arg(header->sectionSize(column));
    }
    headerLength = header->length();
    visibleWidth = tree->viewport()->width();
    auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    ASSERT_TRUE(places);
    const int placesNeed = static_cast<QAbstractItemView*>(places)->sizeHintForColumn(0);
    if (placesNeed > places->viewport()->width())
      cut << QStringLiteral("places: %1 > %2").arg(placesNeed).arg(places->viewport()->width());
    frame = dialog->frameGeometry();
  });
  kv::QtUi().openFileName(TextFileRequest(dir.path()));
  EXPECT_EQ(headers, (QStringList{"名称", "大小", "类型", "修改日期"}));
  ASSERT_EQ(folderRow.size(), 4);
  EXPECT_EQ(folderRow[1], QString());
  EXPECT_EQ(folderRow[2], QStringLiteral("文件夹"));
  ASSERT_EQ(fileRow.size(), 4);
  EXPECT_EQ(fileRow[1], QStringLiteral("50 字节"));
  EXPECT_EQ(fileRow[2], QStringLiteral("纯文本文档"));
  EXPECT_EQ(fileRow[3], QStringLiteral("2024/3/5 14:07"));
  EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
  EXPECT_LE(headerLength, visibleWidth) << "the last columns are out of sight";
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame));
}

// Standard buttons in Qt's translation, Enter on the default and Esc on No, the text as typed.
TEST(QtMessageBox, ShowsPlainTextAndTranslatedStandardButtons) {
  struct Case {
    kv::MsgButtons buttons;
    Qt::Key key;
    kv::MsgResult result;
    QStringList labels;
  };
  // Expected labels keep the "&" that marks the shortcut letter. A box with a single button treats
  // it as the escape button, so Esc on the Ok box also gives Ok.
  const Case cases[] = {
      {kv::MsgButtons::YesNo, Qt::Key_Return, kv::MsgResult::Yes, {"是(&Y)", "否(&N)"}},
      {kv::MsgButtons::YesNo, Qt::Key_Escape, kv::MsgResult::No, {"是(&Y)", "否(&N)"}},
      {kv::MsgButtons::Ok, Qt::Key_Return, kv::MsgResult::Ok, {"确定"}},
      {kv::MsgButtons::Ok, Qt::Key_Escape, kv::MsgResult::Ok, {"确定"}},
  };
  for (const Case& c : cases) {
    QStringList labels;
    QString shownText;
    // Starts at a value other than the expected PlainText, so the format check fails if the label
    // is never found.
    Qt::TextFormat format = Qt::AutoText;
    QString caption;
    bool closedByKey = false;
    WhenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_TRUE(box);
      caption = box->windowTitle();
      for (QAbstractButton* button : box->buttons()) labels << button->text();
      // The order of buttons in a box depends on the platform's style, so both this list and the
      // expected one are sorted.
      labels.sort();
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        shownText = label->text();
        format = label->textFormat();
      }
      QTest::keyClick(box, c.key);
      // Checked straight after the key, which shows that the key itself closed the box and not
      // something later.
      closedByKey = !box->isVisible();
    });
    kv::MessageBoxRequest request;
    // The tags make the format matter. QLabel::text() returns the same string whether or not it is
    // rendered as rich text, so comparing the text alone would not notice a bold 5; the check on
    // the format does.
    request.text = QStringLiteral("“<b>5</b>”不是有效的浮点数");
    request.caption = QStringLiteral("系统提示");
    request.icon = kv::MsgIcon::Question;
    request.buttons = c.buttons;
    const kv::MsgResult result = kv::QtUi().messageBox(request);
    QStringList expected = c.labels;
    expected.sort();
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(caption, QStringLiteral("系统提示"));
    EXPECT_EQ(shownText, request.text);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(closedByKey) << int(c.key);
    EXPECT_EQ(result, c.result) << int(c.key);
  }
}

// A question with buttons of its own: they appear in their order; Enter chooses the default
// button; Esc and the close button choose the escape button, never another.
TEST(QtChoice, EnterChoosesTheDefaultAndEscOrClosingTheEscapeButton) {
  struct Case {
    const char* name;
    std::function<void(QMessageBox*)> act;
    int chosen;
  };
  const Case cases[] = {
      {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, 0},
      {"Esc", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, 1},
      {"the close button", [](QMessageBox* box) { box->close(); }, 1},
      {"a click on the third", [](QMessageBox* box) { box->buttons().value(2)->click(); }, 2},
  };
  for (const Case& c : cases) {
    QStringList labels;
    WhenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_TRUE(box);
      for (QAbstractButton* button : box->buttons()) labels << button->text();
      c.act(box);
    });
    kv::ChoiceRequest request;
    request.text = QStringLiteral("有2个记录窗口的内容没有保存");
    request.caption = QStringLiteral("系统提示");
    request.buttons = {QStringLiteral("恢复"), QStringLiteral("以后再说"), QStringLiteral("放弃")};
    request.defaultButton = 0;
    request.escapeButton = 1;
    EXPECT_EQ(kv::QtUi().choose(request), c.chosen) << c.name;
    EXPECT_EQ(labels, request.buttons) << c.name;
  }
}

// The real progress dialog: hidden until its minimum duration has passed, then modal with the
// requested texts; once shown, setValue lets events run (unless the run is on a worker) and the
// cancel button cancels.
TEST(QtProgress, ShowsWhenDueLetsEventsRunAndCancels) {
  QWidget owner;
  owner.show();
  kv::ProgressRequest request;
  request.owner = &owner;
  request.caption = QStringLiteral("字符串产生器");
  request.label = QStringLiteral("正在产生字符串……");
  request.cancelText = QStringLiteral("取消");
  request.maximum = 10;
  request.minimumDurationMs = 150;
  request.resetAtMaximum = false;
  request.objectName = QStringLiteral("GenProgress");
  QElapsedTimer sinceStart;
  sinceStart.start();
  auto progress = kv::QtUi().progress(request);
  progress->setValue(0);
  auto* dialog = owner.findChild<QProgressDialog*>(QStringLiteral("GenProgress"));
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(progress->isShown());
  // Nine tenths done, so that Qt's estimate of the time left does not show it any sooner; on a
  // busy machine the minimum duration may have passed by now.
  progress->setValue(9);
  const bool shownEarly = progress->isShown() && sinceStart.elapsed() < request.minimumDurationMs;
  EXPECT_FALSE(shownEarly) << "shown before its minimum duration";
  ASSERT_TRUE(kvtest::WaitFor([&] { return progress->isShown(); }));
  EXPECT_EQ(QApplication::activeModalWidget(), dialog);
  EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(dialog->windowTitle(), request.caption);
  EXPECT_EQ(dialog->labelText(), request.label);
  auto* cancel = dialog->findChild<QPushButton*>();
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->text(), QStringLiteral("取消"));

  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  progress->setValue(10);
  EXPECT_TRUE(ran) << "setValue on a shown dialog let no events run";
  // For a run on a worker the program's own event loop goes on: setValue only moves the bar.
  request.letsEventsRun = false;
  auto driven = kv::QtUi().progress(request);
  driven->setValue(0);
  ASSERT_TRUE(kvtest::WaitFor([&] { return driven->isShown(); }));
  ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  driven->setValue(3);
  EXPECT_FALSE(ran) << "setValue let events run";
  auto* drivenDialog = QApplication::activeModalWidget();
  ASSERT_NE(drivenDialog, dialog);
  EXPECT_EQ(static_cast<QProgressDialog*>(drivenDialog)->value(), 3);
  ASSERT_TRUE(kvtest::WaitFor([&] { return ran; }));
  driven.reset();

  progress->setLabel(QStringLiteral("另一段"));
  EXPECT_EQ(dialog->labelText(), QStringLiteral("另一段"));
  EXPECT_FALSE(progress->wasCanceled());
  cancel->click();
  EXPECT_TRUE(progress->wasCanceled());
  progress.reset();
  EXPECT_FALSE(owner.findChild<QProgressDialog*>());
}

TEST(QtProgress, WithoutACancelTextHasNoButtonAndTheMaximumResetsOnlyWhenAsked) {
  for (bool resetAtMaximum : {true, false}) {
    QWidget owner;
    owner.show();
    kv::ProgressRequest request;
    request.owner = &owner;
    request.label = QStringLiteral("正在写入文本…");
    request.maximum = 4;
    request.resetAtMaximum = resetAtMaximum;
    auto progress = kv::QtUi().progress(request);
    progress->setValue(0);
    ASSERT_TRUE(kvtest::WaitFor([&] { return progress->isShown(); }));
    auto* dialog = owner.findChild<QProgressDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->findChild<QPushButton*>());
    progress->setMaximum(8);
    progress->setValue(4);
    EXPECT_TRUE(progress->isShown()) << resetAtMaximum;
    progress->setValue(8);
    EXPECT_EQ(progress->isShown(), !resetAtMaximum);
  }
}

// A modal form: application-modal while it runs, and the window that was active before gets
// the focus back when it closes (the offscreen platform leaves no window active otherwise).
TEST(QtShowModal, RunsApplicationModalAndGivesTheFocusBack) {
  QWidget owner;
  owner.show();
  owner.activateWindow();
  QApplication::setActiveWindow(&owner);
  // Lives on the stack although it has a parent. It is destroyed before owner, being declared
  // later, and takes itself off the parent's child list, so it is not deleted twice.
  QDialog dialog(&owner);
  Qt::WindowModality modality = Qt::NonModal;
  bool modal = false;
  WhenModal([&](QWidget* shown) {
    // The modality is read inside the callback because the check concerns the time the form is
    // running; comparing the addresses confirms that the modal window is this very dialog.
    modal = shown == &dialog;
    modality = dialog.windowModality();
    dialog.accept();
  });
  kv::QtUi().showModal(&dialog);
  EXPECT_TRUE(modal);
  EXPECT_EQ(modality, Qt::ApplicationModal);
  // Lets pending activation events be handled before the active window is checked.
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), &owner);
}

// The list to choose from: typing narrows it (any case), the arrow keys move in it from the
// field, Enter chooses; with nothing left to choose Enter does nothing.
TEST(QtListChoice, TypingNarrowsTheListAndEnterChooses) {
  QWidget owner;
  owner.show();
  kv::ListChoiceRequest request;
  request.parent = &owner;
  request.caption = QStringLiteral("选择窗口");
  request.label = QStringLiteral("查找窗口(&F)：");
  // The first and third items differ only in their number, and the answer is a position counted
  // from 0, so current = 2 means "3 记录文件".
  request.items = {"1 记录文件", "2 /tmp/Beta.txt", "3 记录文件", "4 /home/beta/c.txt", "5 /tmp/d.txt"};
  request.current = 2;
  request.objectName = QStringLiteral("DlgMoreWindows");
  QStringList shown;
  QString title;
  int firstCurrent = -1;
  bool emptyRefused = false;
  WhenModal([&](QWidget* modal) {
    title = modal->windowTitle();
    auto* field = modal->findChild<QLineEdit*>(QStringLiteral("EditFilter"));
    auto* list = modal->findChild<QListWidget*>(QStringLiteral("LstItems"));
    ASSERT_TRUE(field && list);
    EXPECT_EQ(QApplication::focusWidget(), field);
    firstCurrent = list->currentRow();
    // Matches no item, so Enter has nothing to choose and the form must still be visible
    // afterwards. Clearing the field then brings the whole list back for the next filter.
    QTest::keyClicks(field, "zzz");
    QTest::keyClick(field, Qt::Key_Return);
    emptyRefused = modal->isVisible();
    field->clear();
    QTest::keyClicks(field, "BETA");
    // Filtered items are hidden, not removed, so a row number in the list still equals the item's
    // position in the request.
    for (int row = 0; row < list->count(); ++row)
      if (!list->item(row)->isHidden()) shown << list->item(row)->text();
    // "BETA" leaves rows 1 and 3 visible. Down, sent to the field, moves from the first of them to
    // the second, skipping the hidden row 2, so Enter returns 3: the position in the full list,
    // not among the matches.
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
  });
  const std::optional<int> chosen = kv::QtUi().chooseFromList(request);
  EXPECT_EQ(title, request.caption);
  EXPECT_EQ(firstCurrent, 2);
  EXPECT_TRUE(emptyRefused);
  EXPECT_EQ(shown, (QStringList{"2 /tmp/Beta.txt", "4 /home/beta/c.txt"}));
  EXPECT_EQ(chosen, std::optional<int>(3));
}
