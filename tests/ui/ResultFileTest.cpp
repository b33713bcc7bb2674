// Save and Open with real files in a temporary folder, through the real buttons.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <linux/capability.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "calc/ResultText.h"
#include "tests/ui/FakeDialogs.h"
#include "tests/ui/FileBytes.h"
#include "tests/ui/FileSizeLimit.h"
#include "tests/ui/OpenFileLimit.h"
#include "ui/memo/MemoView.h"
#include "resultfile/ResultFile.h"
#include "ui/Unit1.h"

namespace tsc {
namespace {

// Root ignores permission bits; for the length of a test this takes that power away, so that a
// read-only folder is read-only for the test too.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() {
    if (::geteuid() != 0) return;
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (::syscall(SYS_capget, &header_, data_) != 0) return;
    __user_cap_data_struct lowered[2] = {data_[0], data_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~WithoutPermissionOverride() {
    if (active_) ::syscall(SYS_capset, &header_, data_);
  }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct data_[2]{};
  bool active_ = false;
};

class ResultFile : public FormWithFakeDialogs {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }
  QString Path(const char* name) { return folder.filePath(name); }
  void Save(const QString& path) {
    dialogs->answers.push_back(path);
    form.Button3->click();
  }
  void Open(const QString& path) {
    dialogs->answers.push_back(path);
    form.Button4->click();
  }
  std::string LastBox() { return dialogs->boxes.empty() ? "" : dialogs->boxes.back().text.toStdString(); }

  QTemporaryDir folder;
};

TEST_F(ResultFile, SaveWritesTheListByteForByte) {
  Save(Path("start.txt"));
  EXPECT_EQ(ReadBytes(Path("start.txt")), "\r\n");

  form.Edit5->setText("201");
  form.Button1->click();
  Save(Path("curve"));  // no extension is added
  const std::string text = ReadBytes(Path("curve"));
  EXPECT_EQ(text, form.Memo1->Text());
  EXPECT_EQ(text.substr(0, 5), "200.0");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);  // 200.0 … 201.0

  form.Button2->click();
  dialogs->replaceAnswers.push_back(true);
  Save(Path("curve"));  // replaced once the user said so
  EXPECT_EQ(ReadBytes(Path("curve")), "");
  EXPECT_EQ(dialogs->replaceQuestions, std::vector<QString>{Path("curve")});
  EXPECT_TRUE(dialogs->boxes.empty());
  // "data.txt" is proposed every time, with no default extension, asking before it replaces.
  ASSERT_EQ(dialogs->shown.size(), 3u);
  for (const auto& shown : dialogs->shown) {
    EXPECT_EQ(shown.FileName, QString("data.txt"));
    EXPECT_TRUE(shown.DefaultExt.isEmpty());
    EXPECT_TRUE(shown.OverwritePrompt);
  }
}

// Save asks before it replaces an existing file; no leaves the dialog open for another name or a
// cancel, and the earlier file as it was.
TEST_F(ResultFile, SaveAsksBeforeReplacingAFile) {
  const struct {
    const char* name;
    std::vector<std::optional<QString>> names;  // confirmed in the dialog, in order
    std::deque<bool> replace;                   // the answers to the question
    bool asked;
    std::string earlier;  // data.txt afterwards
    std::string other;    // other.txt afterwards
  } cases[] = {
      {"yes", {Path("data.txt")}, {true}, true, "\r\n", ""},
      {"no, then cancel", {Path("data.txt"), std::nullopt}, {false}, true, "earlier", ""},
      {"no, then another name", {Path("data.txt"), Path("other.txt")}, {false}, true, "earlier", "\r\n"},
      {"a new name is not asked about", {Path("other.txt")}, {}, false, "earlier", "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path("data.txt"), "earlier");
    QFile::remove(Path("other.txt"));
    dialogs->answers.assign(c.names.begin(), c.names.end());
    dialogs->replaceAnswers = c.replace;
    dialogs->replaceQuestions.clear();
    form.Button3->click();
    EXPECT_EQ(dialogs->replaceQuestions, c.asked ? std::vector<QString>{Path("data.txt")} : std::vector<QString>{});
    EXPECT_EQ(ReadBytes(Path("data.txt")), c.earlier);
    EXPECT_EQ(ReadBytes(Path("other.txt")), c.other);
    EXPECT_TRUE(dialogs->answers.empty());
  }
  EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(ResultFile, OpenNormalisesLineBreaksAndStopsAtNul) {
  const struct {
    const char* name;
    std::string bytes;
    std::string memo;
  } cases[] = {
      {"LF only", "a\nb\n", "a\r\nb\r\n"},
      {"CR only", "a\rb", "a\r\nb"},
      {"LF CR is two breaks", "a\n\rb", "a\r\n\r\nb"},
      {"CR CR LF is two breaks", "a\r\r\nb", "a\r\n\r\nb"},
      {"NUL ends the text", std::string("a\r\nb\0c\r\n", 8), "a\r\nb"},
      {"empty file", "", ""},
      {"CR LF stays", "x\r\ny", "x\r\ny"},
      {"Japanese UTF-8", "温度\n", "温度\r\n"},
      // Every byte comes back: no encoding, byte-order mark or character is changed on the way.
      {"Latin-1", "caf\xe9\r\n", "caf\xe9\r\n"},
      {"Shift-JIS", "\x89\xb7\x93\x78 T\r\n\x83\x74\x83\x40\x83\x43\x83\x8b \xb1", "\x89\xb7\x93\x78 T\r\n\x83\x74\x83\x40\x83\x43\x83\x8b \xb1"},
      {"Shift-JIS twin codes", "\xed\x40\xfa\x5c\x87\x40", "\xed\x40\xfa\x5c\x87\x40"},
      {"Shift-JIS lead byte before LF", "\x89\n\x89", "\x89\r\n\x89"},
      {"UTF-8 byte-order mark", "\xef\xbb\xbf" "a\r\n", "\xef\xbb\xbf" "a\r\n"},
      {"paragraph separator and noncharacters", "\u2029\uFDD0\uFDD1\uFDD2\uFDD3\uFFFE", "\u2029\uFDD0\uFDD1\uFDD2\uFDD3\uFFFE"},
      {"mixed invalid bytes", "\xff\xfe a\xe3\x81 \xed\xa0\x80 \xc0\xaf \xf4\x90\x80\x80 \x80\r", "\xff\xfe a\xe3\x81 \xed\xa0\x80 \xc0\xaf \xf4\x90\x80\x80 \x80\r\n"},
      {"escape-like UTF-8 after a high plane character", "\xf0\x9f\x82\x80\x80", "\xf0\x9f\x82\x80\x80"},
  };
  for (const auto& c : cases) {
    WriteBytes(Path("in.txt"), c.bytes);
    Open(Path("in.txt"));
    EXPECT_EQ(form.Memo1->Text(), c.memo) << c.name;
    Save(Path("out.txt"));
    EXPECT_EQ(ReadBytes(Path("out.txt")), c.memo) << c.name;
  }
  // Only the file with a NUL is told about: what follows the NUL is not in the list.
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_TRUE(dialogs->boxes[0].text.contains(QStringLiteral("NUL")));
}

TEST_F(ResultFile, ShiftJisFilesReadAsJapanese) {
  // 温度 and ファイル in code page 932; the second file is long enough for the list's view.
  const std::string line = "\x89\xb7\x93\x78 \x83\x74\x83\x40\x83\x43\x83\x8b\r\n";
  std::string many;
  while (many.size() < (std::size_t{1} << 20)) many += line;
  for (const std::string& bytes : {line, many}) {
    WriteBytes(Path("sjis.txt"), bytes);
    Open(Path("sjis.txt"));
    EXPECT_EQ(form.Memo1->Lines().Row(0), QString("温度 ファイル")) << bytes.size();
    EXPECT_EQ(form.Memo1->Text(), bytes);
  }
}

TEST_F(ResultFile, OpenTakesFilesLargerThanSixtyFourMebibytes) {
  // Save writes about 420 MB after the largest Calculate; any file past the old 64 MiB limit
  // stands for it here.
  std::string bytes;
  bytes.reserve((std::size_t{65} << 20) + 64);
  for (std::size_t i = 0; bytes.size() <= (std::size_t{65} << 20); ++i) {
    bytes += std::to_string(i);
    bytes += ".0           1.5E-20\r\n";
  }
  WriteBytes(Path("large.txt"), bytes);
  Open(Path("large.txt"));
  EXPECT_TRUE(dialogs->boxes.empty()) << LastBox();
  EXPECT_TRUE(form.Memo1->HasText(bytes));
}

TEST_F(ResultFile, ASingleLineOfSixteenMebibytesOpensAndTakesAKeystroke) {
  // One word, no space to wrap at: laid out as one paragraph, a line of 10 MB kept the window
  // busy for more than 12 minutes.
  const std::string line(std::size_t{16} << 20, 'w');
  WriteBytes(Path("line.txt"), line);
  Open(Path("line.txt"));
  EXPECT_TRUE(dialogs->boxes.empty()) << LastBox();
  EXPECT_EQ(form.Memo1->LineCount(), 1u);
  EXPECT_TRUE(form.Memo1->HasText(line));
  form.Memo1->setFocus();
  QTest::keyClick(form.Memo1, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(form.Memo1, "!");
  Save(Path("saved.txt"));
  EXPECT_EQ(ReadBytes(Path("saved.txt")), line + "!");
}

TEST_F(ResultFile, OpenKeepsChartAndPeakBoxAndProposesTheLastName) {
  form.Button1->click();
  const QString peak = form.Edit9->text();
  WriteBytes(Path("a.txt"), "x\r\n");
  Open(Path("a.txt"));
  EXPECT_EQ(form.Series1->Count(), 1002u);
  EXPECT_EQ(form.Edit9->text(), peak);
  Open(Path("missing.txt"));
  Open(Path("a.txt"));
  ASSERT_EQ(dialogs->shown.size(), 3u);
  EXPECT_TRUE(dialogs->shown[0].FileName.isEmpty());
  EXPECT_EQ(dialogs->shown[1].FileName, Path("a.txt"));
  EXPECT_EQ(dialogs->shown[2].FileName, Path("missing.txt"));  // kept although its load failed
  EXPECT_EQ(dialogs->shown[0].DefaultExt, QString("txt"));
  EXPECT_FALSE(dialogs->shown[0].FileMustExist);
}

TEST_F(ResultFile, CancelChangesNothing) {
  dialogs->answers.push_back(std::nullopt);
  form.Button3->click();
  dialogs->answers.push_back(std::nullopt);
  form.Button4->click();
  EXPECT_EQ(form.Memo1->Text(), "\r\n");
  EXPECT_TRUE(dialogs->boxes.empty());
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
}

TEST_F(ResultFile, OpenErrorsLeaveTheListAsItWas) {
  ::mkfifo(Path("fifo").toLocal8Bit().constData(), 0600);
  WriteBytes(Path("big.txt"), "");
  ASSERT_EQ(::truncate(Path("big.txt").toLocal8Bit().constData(), static_cast<off_t>(kMemoCapacity) + 1), 0);
  const struct {
    const char* name;
    QString path;
    std::string message;
  } cases[] = {
      {"missing file", Path("missing.txt"), "ファイル " + Path("missing.txt").toStdString() + " は開けません."},
      {"folder", folder.path(), "ファイル " + folder.path().toStdString() + " は開けません."},
      {"FIFO", Path("fifo"), "ファイル " + Path("fifo").toStdString() + " は開けません."},
      {"over the capacity", Path("big.txt"), "文字列の大きさが メモ の制限を越えました."},
  };
  for (const auto& c : cases) {
    Open(c.path);
    EXPECT_EQ(LastBox(), c.message) << c.name;
    EXPECT_EQ(form.Memo1->Text(), "\r\n") << c.name;
  }
}

TEST_F(ResultFile, SaveErrorsLeaveTheEarlierFileIntact) {
  ::mkfifo(Path("fifo").toLocal8Bit().constData(), 0600);
  QDir(folder.path()).mkdir("sub");
  const struct {
    const char* name;
    QString path;
  } cases[] = {
      {"missing folder", Path("no/such/folder.txt")},
      {"folder", Path("sub")},
      {"FIFO", Path("fifo")},
  };
  for (const auto& c : cases) {
    Save(c.path);
    EXPECT_EQ(LastBox(), "ファイル " + c.path.toStdString() + " を作成できません.") << c.name;
  }
  struct stat status {};
  ASSERT_EQ(::stat(Path("fifo").toLocal8Bit().constData(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(ResultFile, ReadOnlyFolderGivesTheCreateError) {
  QDir(folder.path()).mkdir("ro");
  const QString target = Path("ro/data.txt");
  WriteBytes(target, "earlier");
  ::chmod(target.toLocal8Bit().constData(), 0444);
  ::chmod(Path("ro").toLocal8Bit().constData(), 0555);
  {
    WithoutPermissionOverride asAUser;
    Save(target);
  }
  ::chmod(Path("ro").toLocal8Bit().constData(), 0755);
  EXPECT_EQ(LastBox(), "ファイル " + target.toStdString() + " を作成できません.");
  EXPECT_EQ(ReadBytes(target), "earlier");
}

// Save over what a folder may hold, as root (the owner cases need root to hand files to another
// user; without root they are skipped). "earlier" is the file's content before the Save.
TEST_F(ResultFile, SaveKeepsWhatItReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  constexpr uid_t kOther = 4242;  // an unprivileged user and group that need not exist
  const mode_t umaskNow = ::umask(022);
  ::umask(umaskNow);
  enum class Owner { Root, Other };
  const struct {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;  // 0: no earlier file
    Owner owner;
    bool hardLink;
    bool symbolicLink;
    bool asAUser;   // root's power over permissions taken away for the Save
    bool saved;     // false: the create error, and the earlier file as it was
  } cases[] = {
      {"new file", 0755, 0, Owner::Root, false, false, false, true},
      {"read-only file saved by root", 0755, 0444, Owner::Root, false, false, false, true},
      {"another user's file saved by root", 0755, 0640, Owner::Other, false, false, false, true},
      {"file with a second hard link", 0755, 0644, Owner::Root, true, false, false, true},
      {"symbolic link to the file", 0755, 0600, Owner::Root, false, true, false, true},
      {"sticky folder, another user's writable file", 01777, 0666, Owner::Other, false, false, true, true},
      {"read-only folder, writable file", 0555, 0644, Owner::Root, false, false, true, true},
      {"sticky folder, another user's read-only file", 01777, 0444, Owner::Other, false, false, true, false},
      {"read-only folder, read-only file", 0555, 0444, Owner::Root, false, false, true, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = folder.filePath(QString::number(++n)).toStdString();
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string file = dir + "/data.txt";
    const std::string link = dir + "/link.txt";
    const uid_t owner = c.owner == Owner::Other ? kOther : 0;
    if (c.fileMode != 0) {
      WriteBytes(QString::fromStdString(file), "earlier");
      ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
      ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
      if (c.hardLink) {
        ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
      }
      if (c.symbolicLink) {
        ASSERT_EQ(::symlink("data.txt", link.c_str()), 0);
      }
    }
    // A sticky folder of a third user, like the system's temporary folder for a user.
    if (c.folderMode & S_ISVTX) {
      ASSERT_EQ(::chown(dir.c_str(), kOther + 1, kOther + 1), 0);
    }
    ASSERT_EQ(::chmod(dir.c_str(), c.folderMode), 0);
    const std::string saveAs = c.symbolicLink ? link : file;
    const std::size_t boxes = dialogs->boxes.size();
    {
      std::optional<WithoutPermissionOverride> asAUser;
      if (c.asAUser) asAUser.emplace();
      Save(QString::fromStdString(saveAs));
    }
    ::chmod(dir.c_str(), 0755);

    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0) << c.name;
    if (c.saved) {
      EXPECT_EQ(dialogs->boxes.size(), boxes) << c.name << ": " << LastBox();
      EXPECT_EQ(ReadBytes(QString::fromStdString(file)), "\r\n") << c.name;
    } else {
      EXPECT_EQ(LastBox(), "ファイル " + saveAs + " を作成できません.") << c.name;
      EXPECT_EQ(ReadBytes(QString::fromStdString(file)), "earlier") << c.name;
    }
    EXPECT_EQ(after.st_mode & 07777, c.fileMode != 0 ? c.fileMode : 0666 & ~umaskNow) << c.name;
    EXPECT_EQ(after.st_uid, owner) << c.name;
    EXPECT_EQ(after.st_gid, owner) << c.name;
    EXPECT_EQ(after.st_nlink, c.hardLink ? 2u : 1u) << c.name;
    if (c.hardLink) {
      EXPECT_EQ(ReadBytes(QString::fromStdString(link)), "\r\n") << c.name;
    }
    struct stat linkStatus {};
    if (c.symbolicLink) {
      ASSERT_EQ(::lstat(link.c_str(), &linkStatus), 0);
      EXPECT_TRUE(S_ISLNK(linkStatus.st_mode)) << c.name;
    }
    // Nothing but the file (and its second name) is left in the folder.
    EXPECT_EQ(QDir(QString::fromStdString(dir)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
              c.hardLink || c.symbolicLink ? 2 : 1)
        << c.name;
  }
}

// A temporary file that cannot be made for want of something other than a right (here a
// descriptor: the earlier file takes the last one) keeps the earlier file and says so.
TEST_F(ResultFile, ATemporaryFileThatCannotBeMadeKeepsTheEarlierFile) {
  if (kSanitizersNeedDescriptors) GTEST_SKIP() << "the sanitizers need descriptors when the error shows";
  WriteBytes(Path("data.txt"), "earlier content");
  {
    OpenFileLimit limit(1);
    Save(Path("data.txt"));
  }
  EXPECT_EQ(LastBox(), "ファイル " + Path("data.txt").toStdString() +
                           " を保存できません (同じフォルダーに一時ファイルを作成できません: " + std::strerror(EMFILE) +
                           ")。元のファイルはそのまま残っています.");
  EXPECT_EQ(ReadBytes(Path("data.txt")), "earlier content");
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(ResultFile, AWriteThatFailsPartWayKeepsTheEarlierContent) {
  WriteBytes(Path("data.txt"), "earlier content");
  form.Button1->click();  // about 37 kB of lines
  {
    FileSizeLimit limit(4096);
    Save(Path("data.txt"));
  }
  EXPECT_EQ(LastBox(), "ストリームへの書き込みエラー.");
  EXPECT_EQ(ReadBytes(Path("data.txt")), "earlier content");
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);  // no temporary file left
}

// A short list is written out only when the file is closed; that failure must show too.
TEST_F(ResultFile, AShortWriteThatFailsAtTheEndKeepsTheEarlierContent) {
  WriteBytes(Path("data.txt"), "earlier content");
  form.Edit8->setText("10");
  form.Button1->click();  // 21 lines, under a kilobyte
  ASSERT_GT(form.Memo1->Text().size(), 256u);
  {
    FileSizeLimit limit(256);
    Save(Path("data.txt"));
  }
  EXPECT_EQ(LastBox(), "ストリームへの書き込みエラー.");
  EXPECT_EQ(ReadBytes(Path("data.txt")), "earlier content");
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);  // no temporary file left
}

TEST(ResultFileDialogs, TheRealDialogsAreSetUpAsTheWindowSays) {
  TForm1 form;
  for (TFileDialog* settings : {&form.SaveDialog1, &form.OpenDialog1}) {
    const bool save = settings == &form.SaveDialog1;
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      seen = true;
      EXPECT_EQ(dialog->nameFilters(), QStringList{"テキストファイル (*.txt)"});
      EXPECT_EQ(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
      EXPECT_EQ(dialog->defaultSuffix(), save ? QString() : QString("txt"));
      if (save) {
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
      } else {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
      }
      dialog->reject();
    });
    EXPECT_FALSE(form.UserDialogs().Execute(*settings, &form));
    EXPECT_TRUE(seen);
  }
}

// The real save dialogs of Save and of the chart's CSV ask the same question before an existing
// file is replaced, with No as the default; No leaves the dialog open.
TEST(ResultFileDialogs, SaveAsksAsTheChartsSavesAsk) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString existing = folder.filePath(QStringLiteral("existing.txt"));
  WriteBytes(existing, "earlier");
  TForm1 form;
  struct TQuestion {
    QString text;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool dialogStayedOpen = false;
  };
  const auto ask = [&](TFileDialog settings) {
    // Shared with the timers, which may outlive this call when no question comes.
    const auto question = std::make_shared<TQuestion>();
    settings.FileName = existing;
    QTimer::singleShot(0, [question, existing] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      QTimer::singleShot(0, [question] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        question->text = box->text();
        question->defaultButton = box->standardButton(box->defaultButton());
        box->button(QMessageBox::No)->click();
      });
      dialog->selectFile(existing);
      static_cast<QDialog*>(dialog)->accept();  // as OK does; the question shows meanwhile
      question->dialogStayedOpen = dialog->isVisible();
      if (question->dialogStayedOpen) dialog->reject();
    });
    EXPECT_FALSE(form.UserDialogs().Execute(settings, &form));
    return *question;
  };
  const TQuestion save = ask(form.SaveDialog1);
  const TQuestion chart = ask(form.SaveDialog3);
  EXPECT_TRUE(save.text.contains(QStringLiteral("existing.txt"))) << save.text.toStdString();
  EXPECT_EQ(save.text, chart.text);
  EXPECT_EQ(save.defaultButton, QMessageBox::No);
  EXPECT_EQ(chart.defaultButton, QMessageBox::No);
  EXPECT_TRUE(save.dialogStayedOpen);
  EXPECT_EQ(ReadBytes(existing), "earlier");
}

}  // namespace
}  // namespace tsc
