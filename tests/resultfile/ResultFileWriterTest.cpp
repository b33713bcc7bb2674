// What Save's writer does to the file it replaces, in real folders: the owner, group, mode, ACL
// and extended attributes it keeps, where it writes in place instead, and what it leaves when the
// new file cannot be made. Each save runs in a child process, as the test runs or as an ordinary
// user (a numeric user, group and supplementary group that need not exist; root makes it), with
// the fault of its row. Rows that need root, or a tmpfs mounted in a private mount table, are
// skipped where those cannot be had.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/resultfile/FileAttributes.h"
#include "resultfile/ResultFile.h"

namespace tsc {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 4243;    // the ordinary user who saves
constexpr gid_t kShared = 4300;  // a group the user is in
constexpr uid_t kOther = 4242;   // another user (and group)
constexpr gid_t kLeft = 4301;    // a group the user is not in

const std::string kEarlier = "earlier content\r\n";
const std::string kNew = "200.0           7.05071009514094E-21\r\n";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return out.good();
}

// rw- for the owner, r-- for the group and nobody else, rw- for kOther.
const std::string kAcl = AclBytes({{kAclUserObj, 6}, {kAclUser, 6, kOther}, {kAclGroupObj, 4}, {kAclMask, 6}, {kAclOther, 0}});

// What a file is, as far as a save may change it.
struct TFacts {
  bool exists = false;
  ino_t inode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  nlink_t links = 0;
  std::map<std::string, std::string> attributes;
  std::string content;
};

TFacts FactsOf(const std::string& path) {
  TFacts facts;
  struct stat s {};
  if (::lstat(path.c_str(), &s) != 0) return facts;
  facts = {true, s.st_ino, s.st_uid, s.st_gid, s.st_mode & 07777, s.st_nlink, AttributesOf(path), ReadFile(path)};
  return facts;
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Self: the test's own process (root in CI); User: kUser in the groups kUser and kShared.
enum class TSaver { Self, User };
enum class TFault {
  None,
  OpenFileLimit,  // no descriptor left after the one the earlier file takes: EMFILE
  NoInodes,       // the folder is a small tmpfs with every inode taken: ENOSPC
};
enum class TResult {
  Replaced,    // a new file took the name, with everything of the earlier one
  InPlace,     // the earlier file itself was written
  Created,     // a new name, with what the shell's ">" gives a new file (made beside it to compare)
  Kept,        // the save failed and the earlier file is as it was
  NotCreated,  // the save failed and there is no file of the name
};

// A folder of one situation: `folder` exists (mode 0755, root's) and is empty; the situation puts
// in it what it needs, beginning with the folder's own owner and mode. False: not possible here.
using TPrepare = std::function<bool(const std::string& folder, const std::string& file)>;

struct TSituation {
  const char* name;
  TSaver saver;
  TFault fault;
  TPrepare prepare;
  TResult result;
};

bool Earlier(const std::string& file, uid_t uid, gid_t gid, mode_t mode) {
  return WriteFile(file, kEarlier) && ::chown(file.c_str(), uid, gid) == 0 && ::chmod(file.c_str(), mode) == 0;
}
bool Folder(const std::string& folder, uid_t uid, gid_t gid, mode_t mode) {
  return ::chown(folder.c_str(), uid, gid) == 0 && ::chmod(folder.c_str(), mode) == 0;
}
bool WithAclAndNote(const std::string& file) {
  return SetAttribute(file, "system.posix_acl_access", kAcl) && SetAttribute(file, "user.note", "kept");
}
// Files that take the tmpfs's last inodes.
bool Fill(const std::string& folder, int count) {
  for (int i = 0; i < count; ++i) {
    if (!WriteFile(folder + "/filler" + std::to_string(i), "")) return false;
  }
  return true;
}

// What the child tells the parent when the row cannot be run as asked.
constexpr int kChildCannot = 3;

// Becomes the saver of the row; false when this process may not.
bool BecomeSaver(TSaver saver) {
  if (saver == TSaver::Self) return true;
  const gid_t groups[] = {kShared};
  return ::setgroups(1, groups) == 0 && ::setresgid(kUser, kUser, kUser) == 0 &&
         ::setresuid(kUser, kUser, kUser) == 0;
}

// Lowers the number of descriptors so that the next open succeeds and the one after fails; the
// limit before.
rlimit LeaveOneDescriptor() {
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(probe);
  const rlimit limit{static_cast<rlim_t>(probe) + 1, saved.rlim_max};
  ::setrlimit(RLIMIT_NOFILE, &limit);
  return saved;
}

// Saves kNew over `file` in a child process as the row says; the error message, "" when none,
// or nullopt when the child could not become the saver. With `reference`, the child first makes
// that file as the shell's ">" makes a new one, for comparison.
std::optional<std::string> SaveInChild(const TSituation& row, const std::string& file,
                                       const std::optional<std::string>& reference) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe[0]);
    ::umask(022);
    if (!BecomeSaver(row.saver)) ::_exit(kChildCannot);
    if (reference) {
      const int fd = ::open(reference->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0) ::_exit(kChildCannot);
      ::close(fd);
    }
    std::optional<rlimit> limit;
    if (row.fault == TFault::OpenFileLimit) limit = LeaveOneDescriptor();
    std::string message;
    try {
      WriteResultFile(file, kNew);
    } catch (const std::exception& e) {
      // The limit first: the sanitizers check the call below with a pipe of their own.
      if (limit) ::setrlimit(RLIMIT_NOFILE, &*limit);
      message = e.what();
    }
    const bool sent = ::write(pipe[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipe[1]);
  std::string message;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == kChildCannot) return std::nullopt;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  return message;
}

// A private copy of the mount table for this process, so that a tmpfs mounted in a test folder is
// seen nowhere else; false where that is not allowed (not root, or a container without it).
bool PrivateMounts() {
  static const bool done = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return done;
}

class ResultFileWriter : public ::testing::TestWithParam<TSituation> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tsc-writer-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ::chmod(root_.c_str(), 0755);  // the ordinary user passes through
  }
  void TearDown() override {
    for (const std::string& mount : mounts_) ::umount2(mount.c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A fresh empty folder for one row, a small tmpfs with `inodes` inodes when asked; nullopt when
  // no tmpfs can be mounted here.
  std::optional<std::string> RowFolder(int n, std::optional<int> inodes) {
    const std::string folder = root_ + "/" + std::to_string(n);
    if (::mkdir(folder.c_str(), 0755) != 0) return std::nullopt;
    if (inodes) {
      const std::string options = "size=1m,nr_inodes=" + std::to_string(*inodes) + ",mode=0755";
      if (!PrivateMounts() || ::mount("none", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return std::nullopt;
      mounts_.push_back(folder);
    }
    return folder;
  }

  std::string root_;
  std::vector<std::string> mounts_;
};

// The table of save situations, one test each, so that a row that cannot be made here (it needs
// root, or a tmpfs in a private mount table) shows as skipped on its own. The owner, group, mode,
// links, ACL and extended attributes of an earlier file are the same after the save, whether it
// was replaced or written in place; a new file has those of a file the shell's ">" makes beside
// it; a failed save leaves everything as it was and nothing else in the folder.
const TSituation kSituations[] = {
    // As the test runs (root in CI: the rows of other users need it)
    {"new file", TSaver::Self, TFault::None,
     [](auto&, auto&) { return true; }, TResult::Created},
    {"new file in a folder with a default ACL", TSaver::Self, TFault::None,
     [](auto& folder, auto&) { return SetAttribute(folder, "system.posix_acl_default", kAcl); }, TResult::Created},
    {"file with an ACL and an extended attribute", TSaver::Self, TFault::None,
     [](auto&, auto& file) { return Earlier(file, ::geteuid(), ::getegid(), 0640) && WithAclAndNote(file); }, TResult::Replaced},
    {"another user's set-group-ID file", TSaver::Self, TFault::None,
     [](auto&, auto& file) { return Earlier(file, kOther, kShared, 02664); }, TResult::Replaced},
    {"file with a second hard link", TSaver::Self, TFault::None,
     [](auto& folder, auto& file) { return Earlier(file, ::geteuid(), ::getegid(), 0644) && ::link(file.c_str(), (folder + "/second").c_str()) == 0; },
     TResult::InPlace},
    {"too many open files", TSaver::Self, TFault::OpenFileLimit,
     [](auto&, auto& file) { return Earlier(file, ::geteuid(), ::getegid(), 0644); }, TResult::Kept},
    {"no inode left", TSaver::Self, TFault::NoInodes,  // the tmpfs's folder takes one of four
     [](auto& folder, auto& file) { return Earlier(file, ::geteuid(), ::getegid(), 0644) && Fill(folder, 2); }, TResult::Kept},
    {"no inode left for a new name", TSaver::Self, TFault::NoInodes,
     [](auto& folder, auto&) { return Fill(folder, 3); }, TResult::NotCreated},
    // As an ordinary user in the group kShared
    {"another user's group-writable file", TSaver::User, TFault::None,
     [](auto& folder, auto& file) { return Folder(folder, 0, 0, 0777) && Earlier(file, kOther, kShared, 0664); },
     TResult::InPlace},
    {"the user's file of a shared group", TSaver::User, TFault::None,
     [](auto& folder, auto& file) { return Folder(folder, kUser, kUser, 0755) && Earlier(file, kUser, kShared, 0664); },
     TResult::Replaced},
    {"the user's file of a group the user is not in", TSaver::User, TFault::None,
     [](auto& folder, auto& file) { return Folder(folder, kUser, kUser, 0755) && Earlier(file, kUser, kLeft, 0664); },
     TResult::InPlace},
    {"the user's file with an ACL and an extended attribute", TSaver::User, TFault::None,
     [](auto& folder, auto& file) {
       return Folder(folder, kUser, kUser, 0755) && Earlier(file, kUser, kUser, 0640) && WithAclAndNote(file);
     },
     TResult::Replaced},
    {"new file in the user's folder with a default ACL", TSaver::User, TFault::None,
     [](auto& folder, auto&) {
       return Folder(folder, kUser, kUser, 0755) && SetAttribute(folder, "system.posix_acl_default", kAcl);
     },
     TResult::Created},
    {"the user's read-only folder", TSaver::User, TFault::None,
     [](auto& folder, auto& file) { return Earlier(file, kUser, kUser, 0644) && Folder(folder, kUser, kUser, 0555); },
     TResult::InPlace},
};

void PrintTo(const TSituation& row, std::ostream* out) { *out << row.name; }

// The row's name as a test name: "another user's set-group-ID file" -> "AnotherUsersSetGroupIDFile".
std::string TestNameOf(const ::testing::TestParamInfo<TSituation>& info) {
  std::string name;
  bool wordStart = true;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    const unsigned char ch = static_cast<unsigned char>(*c);
    if (ch == ' ' || ch == '-') {
      wordStart = true;
    } else if (std::isalnum(ch)) {
      name += wordStart ? static_cast<char>(std::toupper(ch)) : static_cast<char>(ch);
      wordStart = false;
    }
  }
  return name;
}

TEST_P(ResultFileWriter, SaveSituation) {
  const TSituation& row = GetParam();
  const std::optional<int> inodes = row.fault == TFault::NoInodes ? std::optional<int>(4) : std::nullopt;
  const std::optional<std::string> folder = RowFolder(1, inodes);
  if (!folder) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string file = *folder + "/data.txt";
  if (!row.prepare(*folder, file)) GTEST_SKIP() << std::strerror(errno) << " while preparing it";
  const TFacts before = FactsOf(file);
  const std::set<std::string> namesBefore = NamesIn(*folder);
  const std::optional<std::string> reference =
      row.result == TResult::Created ? std::optional<std::string>(*folder + "/shell.txt") : std::nullopt;

  const std::optional<std::string> message = SaveInChild(row, file, reference);
  if (!message) GTEST_SKIP() << "cannot save as that user here";

  const TFacts after = FactsOf(file);
  std::set<std::string> expectedNames = namesBefore;
  switch (row.result) {
    case TResult::Replaced:
    case TResult::InPlace:
      EXPECT_EQ(*message, "");
      EXPECT_EQ(after.content, kNew);
      EXPECT_EQ(after.inode == before.inode, row.result == TResult::InPlace);
      break;
    case TResult::Created: {
      EXPECT_EQ(*message, "");
      EXPECT_EQ(after.content, kNew);
      const TFacts shell = FactsOf(*reference);
      EXPECT_EQ(after.uid, shell.uid);
      EXPECT_EQ(after.gid, shell.gid);
      EXPECT_EQ(after.mode, shell.mode);
      EXPECT_EQ(after.attributes, shell.attributes);
      expectedNames.insert({"data.txt", "shell.txt"});
      break;
    }
    case TResult::Kept: {
      const int why = row.fault == TFault::OpenFileLimit ? EMFILE : ENOSPC;
      EXPECT_EQ(*message, "ファイル " + file + " を保存できません (同じフォルダーに一時ファイルを作成できません: " +
                              std::strerror(why) + ")。元のファイルはそのまま残っています");
      EXPECT_EQ(after.content, kEarlier);
      EXPECT_EQ(after.inode, before.inode);
      break;
    }
    case TResult::NotCreated:
      EXPECT_EQ(*message, "ファイル " + file + " を作成できません");
      EXPECT_FALSE(after.exists);
      break;
  }
  if (before.exists) {
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.gid, before.gid);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.attributes, before.attributes);
  }
  if (before.links > 1) {
    EXPECT_EQ(ReadFile(*folder + "/second"), kNew);
  }
  EXPECT_EQ(NamesIn(*folder), expectedNames);  // no temporary file left
}

INSTANTIATE_TEST_SUITE_P(Rows, ResultFileWriter, ::testing::ValuesIn(kSituations), TestNameOf);

}  // namespace
}  // namespace tsc
