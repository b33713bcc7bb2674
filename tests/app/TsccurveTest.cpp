// tsccurve as a user runs it: its output, its exit codes and messages, and its output file, each run
// in a temporary folder of its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "calc/EntryFields.h"
#include "tests/calc/CommaLocale.h"
#include "tests/resultfile/FileAttributes.h"
#include "tests/ui/FileSizeLimit.h"
#include "tests/ui/OpenFileLimit.h"
#include "tests/app/TsccurveFolder.h"

extern char** environ;

namespace tsc {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using test::ReadFile;

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using TRunResult = TProgramRun;

class Tsccurve : public test::TTsccurveFolder {
 protected:
  // Runs tsccurve (or `program`) in the temporary folder, in the C locale unless `env` says
  // otherwise, with standard output and error to files, or standard output to `output` where one
  // is named, and nothing else open; with `shellFirst`, a shell runs that command first in the same
  // process.
  TRunResult Run(const std::vector<std::string>& args, const char* program = TSCCURVE,
                 const char* output = nullptr, const std::string& shellFirst = {},
                 std::vector<std::string> env = {"LC_ALL=C", "PATH=/usr/bin:/bin"}) {
    std::vector<std::string> all = {program};
    if (!shellFirst.empty()) all.insert(all.begin(), {"/bin/sh", "-c", shellFirst + " && exec \"$0\" \"$@\""});
    all.insert(all.end(), args.begin(), args.end());
    return RunIn(std::move(all), output, std::move(env));
  }

  // The names in the folder, apart from the captured streams.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    return names;
  }
};

// The runner every tsccurve test uses ends a program still running at its timeout rather than
// wait for it, and says so with -1 (a timeout of 0 leaves no wait on the clock).
TEST(RunProgram, KillsAProgramStillRunningAtItsTimeout) {
  TRunSettings settings;
  settings.timeoutSeconds = 0;
  const TProgramRun run = RunProgram({"/bin/sleep", "1000"}, settings);
  EXPECT_EQ(run.exitCode, -1);
  const TProgramRun shell = RunProgram({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(shell.exitCode, 3);
  EXPECT_EQ(shell.out, "out\n");
  EXPECT_EQ(shell.err, "err\n");
}

TEST_F(Tsccurve, WithoutOptionsWritesTheGoldenDefaultCurve) {
  const TRunResult r = Run({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out == ReadFile(std::string(TSC_TEST_DATA) + "/default_curve.txt")) << "differs from the golden curve";
  EXPECT_EQ(r.err, "peak: 400.0           7.85397101207611E-11\n");
}

TEST_F(Tsccurve, WritesTheGoldenCurveToAFile) {
  const TRunResult r = Run({"--Et=0.5", "-o", "curve.txt"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(ReadFile(folder_ / "curve.txt") == ReadFile(std::string(TSC_TEST_DATA) + "/et05_curve.txt"));
  EXPECT_EQ(Names(), std::vector<std::string>{"curve.txt"});
}

// The defaults work in every locale and the help shows them as they are read; every text follows
// the locale's decimal separator, the readable report included.
TEST_F(Tsccurve, CommaLocales) {
  const auto comma = test::CommaLocale();
  if (!comma) GTEST_SKIP() << test::kNoCommaLocale;
  std::vector<std::string> base = {"PATH=/usr/bin:/bin"};
  if (!comma->locPath.empty()) base.push_back("LOCPATH=" + comma->locPath);
  const auto with = [&](std::vector<std::string> env) {
    env.insert(env.end(), base.begin(), base.end());
    return env;
  };
  const std::string golden = ReadFile(std::string(TSC_TEST_DATA) + "/default_curve.txt");
  std::string goldenComma = golden;
  std::replace(goldenComma.begin(), goldenComma.end(), '.', ',');
  const struct {
    const char* name;
    std::vector<std::string> env;
    char separator;
  } cases[] = {
      {"C", with({"LC_ALL=C"}), '.'},
      {"German", with({"LC_ALL=" + comma->name}), ','},
      {"German numbers only", with({"LANG=C", "LC_NUMERIC=" + comma->name}), ','},
      {"German messages, C numbers", with({"LANG=" + comma->name, "LC_NUMERIC=C"}), '.'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string s(1, c.separator);
    const TRunResult lines = Run({}, TSCCURVE, nullptr, {}, c.env);
    EXPECT_EQ(lines.exitCode, 0) << lines.err;
    EXPECT_TRUE(lines.out == (c.separator == '.' ? golden : goldenComma)) << "differs from the golden curve";
    EXPECT_EQ(lines.err, "peak: 400" + s + "0           7" + s + "85397101207611E-11\n");

    const TRunResult help = Run({"--help"}, TSCCURVE, nullptr, {}, c.env);
    EXPECT_NE(help.out.find("(default 0" + s + "8)\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("(default 0" + s + "2)\n"), std::string::npos) << help.out;

    const TRunResult report = Run({"--Et=0" + s + "5", "-f", "report"}, TSCCURVE, nullptr, {}, c.env);
    EXPECT_EQ(report.exitCode, 0) << report.err;
    EXPECT_NE(report.out.find("grid maximum: 284" + s + "8           5" + s + "73429459057365E-10\n"),
              std::string::npos) << report.out;
    EXPECT_NE(report.out.find("Tm (first-order peak condition): 284" + s + "80264 K\n"), std::string::npos)
        << report.out;
    // No number with the other separator anywhere.
    const char other = c.separator == '.' ? ',' : '.';
    for (std::size_t i = 1; i + 1 < report.out.size(); ++i) {
      if (report.out[i] == other && std::isdigit(static_cast<unsigned char>(report.out[i - 1])) &&
          std::isdigit(static_cast<unsigned char>(report.out[i + 1]))) {
        ADD_FAILURE() << "a number with '" << other << "' at " << i << ": " << report.out;
        break;
      }
    }
  }
}

TEST_F(Tsccurve, AnEntryThatIsNotANumberExitsWithOne) {
  const TRunResult r = Run({"--Beta", "2,5"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tsccurve: '2,5' は浮動小数点数ではありません\n");
}

TEST_F(Tsccurve, WrongUsageExitsWithTwo) {
  const struct {
    std::vector<std::string> args;
    const char* message;  // a part of the message
  } cases[] = {
      {{"--Kelvin", "3"}, "unknown option '--Kelvin'"},
      {{"--Et"}, "--Et needs a value"},
      {{"-o"}, "-o needs a value"},
      {{"--help=yes"}, "takes no value"},
      {{"-f", "xml"}, "unknown format 'xml'"},
      {{"-f", "tsv"}, "needs --sweep"},
      {{"--sweep", "Beta=1,2", "-f", "csv"}, "does not apply to --sweep"},
      {{"--sweep", "Kelvin=1,2"}, "unknown quantity 'Kelvin'"},
      {{"--sweep", "Beta="}, "empty"},
      {{"--sweep", "Beta=1,,2"}, "empty item"},
      {{"--sweep", "Beta=1,two"}, "'two' は浮動小数点数ではありません"},
      {{"--sweep", "Beta=1:4:0"}, "must not be 0"},
      {{"--sweep", "Beta=4:1:1"}, "leads away"},
      {{"--sweep", "Beta=1:20000:1"}, "at most 10000"},
      {{"--jobs", "0"}, "--jobs needs a whole number"},
      {{"-j", "2x"}, "--jobs needs a whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const TRunResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(Tsccurve, HelpAndVersion) {
  const TRunResult help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const TEntryField& field : kEntryFields) {
    EXPECT_NE(help.out.find("--" + std::string(field.name)), std::string::npos) << field.name;
    EXPECT_NE(help.out.find("(default " + std::string(field.defaultText) + ")"), std::string::npos) << field.name;
  }
  // Every line fits a terminal of 80 columns; a Japanese character takes two.
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(line[i]);
      if ((byte & 0xc0) == 0x80) continue;  // a continuation byte
      columns += byte >= 0xe0 ? 2 : 1;      // three-byte characters here are all wide
    }
    EXPECT_LE(columns, 80u) << line;
  }
  EXPECT_NE(help.out.find("Beta enters as entered"), std::string::npos);
  EXPECT_NE(help.out.find("no factor of 60"), std::string::npos);
  const TRunResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "tsccurve " TSC_VERSION "\n");
}

// The command line's conventions: "-" for standard output, "--" at the end of the options, links
// followed as the shell's ">" follows them, failures that name the file and the reason, and a
// picture alone when only a picture is asked for. Each row: what the folder holds, the arguments,
// and what the run gives.
TEST_F(Tsccurve, CommandLineConventions) {
  const std::string golden = ReadFile(std::string(TSC_TEST_DATA) + "/default_curve.txt");
  const std::string peak = "peak: 400.0           7.85397101207611E-11\n";
  const TRunResult reportRun = Run({"-f", "report"});
  ASSERT_EQ(reportRun.exitCode, 0);
  const std::string report = reportRun.out;
  const auto link = [](const char* from, const char* to) {
    return [=](const fs::path& folder) { fs::create_symlink(to, folder / from); };
  };
  const bool devFull = ::access("/dev/full", W_OK) == 0;
  const struct {
    const char* name;
    std::function<void(const fs::path&)> setUp;  // may be empty
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string err;       // exactly, or with errPart a part of it
    bool errPart;
    std::string file;      // a file the run leaves, and how its bytes begin ("" for no file)
    std::string fileStart;
  } cases[] = {
      {"-o - is standard output", {}, {"-o", "-"}, 0, golden, peak, false, "", ""},
      {"--output=- is standard output", {}, {"-f", "report", "--output=-"}, 0, report, "", false, "", ""},
      {"-- ends the options", {}, {"-f", "report", "--"}, 0, report, "", false, "", ""},
      {"an argument after --", {}, {"--", "--Et"}, 2, "", "tsccurve: unexpected argument '--Et' (see --help)\n", false,
       "", ""},
      {"-o -- names a file", {}, {"-f", "report", "-o", "--"}, 0, "", "", false, "--", report},
      {"a dangling link is written through", link("link", "new.txt"), {"-f", "report", "-o", "link"}, 0, "", "", false,
       "new.txt", report},
      {"a dangling link into a missing folder", link("link", "none/new.txt"), {"-f", "report", "-o", "link"}, 1, "",
       "tsccurve: ファイル link を作成できません: No such file or directory\n", false, "", ""},
      {"a loop of links", [&](const fs::path& f) { link("a", "b")(f); link("b", "a")(f); },
       {"-f", "report", "-o", "a"}, 1, "", "tsccurve: ファイル a を作成できません: Too many levels of symbolic links\n",
       false, "", ""},
#ifdef TSC_IMAGE_OUTPUT
      {"--image alone writes the picture only", {}, {"--image", "a.png"}, 0, "", peak, false, "a.png", "\x89PNG"},
      {"--image with -o - writes the lines too", {}, {"--image", "a.png", "-o", "-"}, 0, golden, peak, false, "a.png",
       "\x89PNG"},
      {"--image with -f writes that format too", {}, {"--image", "a.svg", "-f", "report"}, 0, report, "", false, "a.svg",
       "<?xml"},
      {"--image into a missing folder", {}, {"--image", "none/a.png"}, 1, "",
       "tsccurve: ファイル none/a.png を作成できません: No such file or directory\n", true, "", ""},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setUp) c.setUp(folder_);
    const TRunResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(r.out == c.out) << r.out.substr(0, 200);
    if (c.errPart) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    if (!c.file.empty()) {
      EXPECT_EQ(ReadFile(folder_ / c.file).substr(0, c.fileStart.size()), c.fileStart);
    }
    for (const auto& entry : fs::directory_iterator(folder_)) {
      // Links stay links; nothing else is left but the file asked for.
      if (fs::is_symlink(entry.symlink_status())) continue;
      EXPECT_EQ(entry.path().filename().string(), c.file) << "left behind";
    }
    for (const auto& entry : fs::directory_iterator(folder_)) fs::remove_all(entry.path());
  }

  // A write that fails names the file and the system's reason, for the result lines (streamed)
  // and for the formats written at once.
  if (!devFull) {
    std::printf("skipped: /dev/full cannot be opened for writing here\n");
    return;
  }
  for (const char* format : {"lines", "report"}) {
    SCOPED_TRACE(format);
    const TRunResult toFile = Run({"-f", format, "-o", "/dev/full"});
    EXPECT_EQ(toFile.exitCode, 1);
    EXPECT_NE(toFile.err.find("tsccurve: /dev/full: ストリームへの書き込みエラー: No space left on device\n"),
              std::string::npos)
        << toFile.err;
    const TRunResult toStandardOutput = Run({"-f", format}, TSCCURVE, "/dev/full");
    EXPECT_EQ(toStandardOutput.exitCode, 1);
    EXPECT_NE(toStandardOutput.err.find("tsccurve: cannot write to standard output: No space left on device\n"),
              std::string::npos)
        << toStandardOutput.err;
  }
}

// Help and version texts that cannot be written (a full device) end with 1 and say so, in both
// programs and every command alike, so that no caller takes a lost text for a good one.
TEST_F(Tsccurve, UnwritableHelpAndVersionExitWithOne) {
  std::vector<std::pair<const char*, std::vector<std::string>>> runs = {
      {TSCCURVE, {"--help"}}, {TSCCURVE, {"--version"}}, {TSCCURVE, {"-h"}},
      {TSCCURVE, {"--fit", "x", "--help"}}, {TSCCURVE, {"--simulate", "-h"}},
  };
#ifdef TSCCALC
  runs.push_back({TSCCALC, {"--help"}});
  runs.push_back({TSCCALC, {"--version"}});
#endif
  for (const auto& [program, args] : runs) {
    const std::string name = fs::path(program).filename().string();
    SCOPED_TRACE(name + " " + args.front() + " " + args.back());
    const TRunResult r = Run(args, program, "/dev/full");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, name + ": cannot write to standard output: No space left on device\n");
    const TRunResult written = Run(args, program);
    EXPECT_EQ(written.exitCode, 0);
    EXPECT_FALSE(written.out.empty());
  }
}

#ifdef TSCCALC
// tsccalc --help tells where fitting and analysis are, and how to reach them from the keyboard:
// the window shows no control that leads there.
TEST_F(Tsccurve, TsccalcHelpTellsHowToReachFittingAndAnalysis) {
  const TRunResult help = Run({"--help"}, TSCCALC);
  EXPECT_EQ(help.exitCode, 0);
  for (const char* part : {"right-click", "Shift+F10", "menu key", "測定曲線を開く", "曲線の当てはめ", "曲線の解析",
                           "Ctrl+Shift+O", "Ctrl+Shift+F", ".csv", "tsccurve --fit", "tsccurve --analyse"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
}
#endif

// A failed run leaves an earlier file of the name byte for byte as it was, and no temporary file:
// a calculation that fails, a write that fails part way (a file size limit of a few kilobytes),
// or a temporary file that cannot be made (no descriptor left after the earlier file's, 3).
TEST_F(Tsccurve, AFailedRunLeavesTheEarlierFileAsItWas) {
  const std::string earlier = "an earlier file\r\n\xff\x00 kept"s;
  const std::string noTemporary =
      "tsccurve: ファイル out.txt を保存できません (同じフォルダーに一時ファイルを作成できません: Too many open "
      "files)。元のファイルはそのまま残っています\n";
  const struct {
    std::vector<std::string> args;
    rlim_t fileSizeLimit;  // 0: none
    const char* shellFirst;
    std::string err;  // empty: any message
  } failing[] = {
      {{"-f", "csv", "--Beta", "0", "-o", "out.txt"}, 0, "", ""},
      {{"-f", "json", "--Interval", "0", "-o", "out.txt"}, 0, "", ""},
      {{"--sweep", "Beta=1,x", "-o", "out.txt"}, 0, "", ""},
      {{"--Et", "x", "-o", "out.txt"}, 0, "", ""},
      {{"--Et", "0.5", "-o", "out.txt"}, 4096, "", ""},
      {{"--Et", "0.5", "-f", "csv", "-o", "out.txt"}, 4096, "", ""},
      {{"--Et", "0.5", "-o", "out.txt"}, 0, "ulimit -n 4", noTemporary},
      {{"--Et", "0.5", "-f", "csv", "-o", "out.txt"}, 0, "ulimit -n 4", noTemporary},
  };
  for (const auto& c : failing) {
    if (kSanitizersNeedDescriptors && std::string(c.shellFirst).find("ulimit -n") != std::string::npos) {
      std::printf("skipped: a descriptor limit under the sanitizers\n");
      continue;
    }
    SCOPED_TRACE(c.args[1] + (c.fileSizeLimit != 0 ? " with a file size limit" : "") + " " + c.shellFirst);
    WriteFile(folder_ / "out.txt", earlier);
    std::optional<FileSizeLimit> limit;
    if (c.fileSizeLimit != 0) limit.emplace(c.fileSizeLimit);
    const TRunResult r = Run(c.args, TSCCURVE, nullptr, c.shellFirst);
    limit.reset();
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err, "");
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(ReadFile(folder_ / "out.txt") == earlier);
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
  }
}

// -o replaces a file as the window's Save does: the earlier file keeps its mode, owner, ACL and
// extended attributes, a file with a second name is written in place, and a FIFO or device is
// written as it stands, never replaced by a regular file. The device is a null device made in the
// temporary folder.
TEST_F(Tsccurve, AnOutputFileKeepsWhatItReplaces) {
  const TRunResult report = Run({"-f", "report"});
  ASSERT_EQ(report.exitCode, 0);
  constexpr uid_t kOther = 4242;  // a user and group that need not exist
  enum class Kind { File, SecondName, Fifo, Device };
  const std::string acl = AclBytes({{kAclUserObj, 6}, {kAclUser, 6, kOther}, {kAclGroupObj, 4}, {kAclMask, 6}, {kAclOther, 0}});
  const struct {
    const char* name;
    Kind kind;
    mode_t mode;
    uid_t owner;
    bool aclAndAttribute = false;  // an ACL that lets kOther write, and user.note
  } cases[] = {
      {"private file", Kind::File, 0600, 0},
      {"another user's file", Kind::File, 0640, kOther},
      {"file with an ACL and an extended attribute", Kind::File, 0640, 0, true},
      {"file with a second hard link", Kind::SecondName, 0604, 0},
      {"named pipe", Kind::Fifo, 0600, 0},
      {"character device", Kind::Device, 0666, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = folder_ / "out";
    int reader = -1;
    if (c.kind == Kind::Fifo) {
      ASSERT_EQ(::mkfifo(out.c_str(), c.mode), 0);
      reader = ::open(out.c_str(), O_RDONLY | O_NONBLOCK);  // so that tsccurve's open need not wait
      ASSERT_GE(reader, 0);
    } else if (c.kind == Kind::Device) {
      // A folder on a file system mounted nodev holds the node but opens no device through it.
      const int probe = ::mknod(out.c_str(), S_IFCHR | c.mode, makedev(1, 3)) == 0 ? ::open(out.c_str(), O_WRONLY | O_CLOEXEC) : -1;
      if (probe < 0) {
        std::printf("skipped: a device node cannot be made or opened here\n");
        fs::remove(out);
        continue;
      }
      ::close(probe);
    } else {
      WriteFile(out, "earlier");
      if (c.owner != 0 && ::chown(out.c_str(), c.owner, c.owner) != 0) {
        std::printf("skipped: needs root to give a file to another user\n");
        fs::remove(out);
        continue;
      }
      ASSERT_EQ(::chmod(out.c_str(), c.mode), 0);
      if (c.aclAndAttribute &&
          !(SetAttribute(out, "system.posix_acl_access", acl) && SetAttribute(out, "user.note", "kept"))) {
        std::printf("skipped: this file system holds no ACL or extended attribute\n");
        fs::remove(out);
        continue;
      }
      if (c.kind == Kind::SecondName) {
        ASSERT_EQ(::link(out.c_str(), (folder_ / "second").c_str()), 0);
      }
    }
    struct stat before {};
    ASSERT_EQ(::stat(out.c_str(), &before), 0);
    const std::map<std::string, std::string> attributesBefore = AttributesOf(out);

    const TRunResult r = Run({"-f", "report", "-o", "out"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    struct stat after {};
    ASSERT_EQ(::stat(out.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(AttributesOf(out), attributesBefore);
    if (c.kind == Kind::File || c.kind == Kind::SecondName) {
      EXPECT_TRUE(ReadFile(out) == report.out);
    }
    if (c.kind == Kind::SecondName) {
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_TRUE(ReadFile(folder_ / "second") == report.out);
    }
    if (c.kind == Kind::Fifo) {
      std::string read(report.out.size() + 1, '\0');
      const ssize_t n = ::read(reader, read.data(), read.size());
      ::close(reader);
      EXPECT_EQ(read.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), report.out);
    }
    const std::size_t names = Names().size();
    fs::remove(out);
    fs::remove(folder_ / "second");
    EXPECT_EQ(names, c.kind == Kind::SecondName ? 2u : 1u);  // no temporary file left
  }
}

TEST_F(Tsccurve, ALinkKeepsPointingAtTheWrittenFile) {
  WriteFile(folder_ / "target.txt", "old");
  fs::create_symlink("target.txt", folder_ / "link.txt");
  EXPECT_EQ(Run({"-f", "report", "-o", "link.txt"}).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.txt"));
  EXPECT_NE(ReadFile(folder_ / "target.txt").find("grid maximum: "), std::string::npos);
}

TEST_F(Tsccurve, AnOutputThatCannotBeCreatedExitsWithOne) {
  fs::create_directory(folder_ / "folder");
  const TRunResult r = Run({"-f", "report", "-o", "folder"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("ファイル folder を作成できません: Is a directory"), std::string::npos) << r.err;
}

TEST_F(Tsccurve, ReportOfTheWindowsDefaultsPointsBeyondTheRange) {
  const TRunResult r = Run({"-f", "report"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("grid maximum: 400.0           7.85397101207611E-11\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("last grid point"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the analytic Tm is 446.29673"), std::string::npos) << r.out;
}

TEST_F(Tsccurve, BetaSweepEstimatesTheEnergy) {
  const TRunResult r = Run({"--Et", "1", "--Nut", "1e12", "--To", "300", "--Tend", "460", "--Interval", "0.01",
                            "--sweep", "Beta=1,2,4,8"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::size_t at = r.out.find("# heating-rate estimate from ln(Tm^2/beta) against 1/(k Tm): E = ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const double e = std::strtod(r.out.c_str() + r.out.find("E = ", at) + 4, nullptr);
  EXPECT_NEAR(e, 1.0, 0.01);
}

// A sweep whose row fails keeps the others: the failed row carries its message, the file is written,
// standard error names the row, and the exit code says that not everything worked.
TEST_F(Tsccurve, ASweepKeepsTheRowsThatWorked) {
  WriteFile(folder_ / "out.json", "earlier");
  const TRunResult json = Run({"--Et", "0.5", "--sweep", "Beta=1,0,2", "-f", "json", "-o", "out.json"});
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_NE(json.err.find("tsccurve: Beta = 0: "), std::string::npos) << json.err;
  const std::string written = ReadFile(folder_ / "out.json");
  EXPECT_NE(written.find("\"value\":0.0,\"report\":null,\"error\":\""), std::string::npos) << written;
  EXPECT_NE(written.find("\"value\":2.0,\"report\":{"), std::string::npos) << written;

  const TRunResult tsv = Run({"--Et", "0.5", "--sweep", "Beta=1,0,2"});
  EXPECT_EQ(tsv.exitCode, 1);
  std::vector<std::string> lines;
  std::istringstream in(tsv.out);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("# ")) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 4u) << tsv.out;
  EXPECT_EQ(lines[2].substr(0, 4), "0\t\t\t");
  EXPECT_NE(lines[2].find("\terror: "), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("\t284.8"), std::string::npos) << lines[3];
}

// The curves of a sweep are computed on every core; what is written, and the overflow reports on
// standard error, are byte for byte those of a run on one.
TEST_F(Tsccurve, ASweepWritesTheSameOnOneCoreAsOnAll) {
  for (const std::vector<std::string>& sweep : {std::vector<std::string>{"--sweep", "Et=-30,0.5,-20,0.7", "--Interval", "1"},
                                               std::vector<std::string>{"--sweep", "Beta=0.5:8:0.5", "-f", "json"}}) {
    SCOPED_TRACE(sweep[1]);
    std::vector<std::string> one = sweep;
    one.insert(one.end(), {"--jobs", "1"});
    std::vector<std::string> three = sweep;
    three.insert(three.end(), {"-j", "3"});
    const TRunResult a = Run(one), b = Run(sweep), c = Run(three);
    EXPECT_EQ(a.exitCode, 0);
    EXPECT_TRUE(a.out == b.out && a.out == c.out);
    EXPECT_TRUE(a.err == b.err && a.err == c.err);
  }
  EXPECT_NE(Run({"--sweep", "Et=-30,0.5", "--Interval", "1"}).err.find("exp: OVERFLOW error\n"), std::string::npos);
}

// A grid without any point does not pass for a calculation that succeeded.
TEST_F(Tsccurve, AGridWithoutPointsSaysSo) {
  for (const char* format : {"lines", "report", "csv"}) {
    SCOPED_TRACE(format);
    const TRunResult r = Run({"--To", "400", "--Tend", "200", "-f", format});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tsccurve: no grid temperature lies from To = 400 K to Tend = 200 K: the curve has no points\n");
  }
}

}  // namespace
}  // namespace tsc
