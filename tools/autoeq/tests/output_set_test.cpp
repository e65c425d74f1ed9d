// The output set in process: every step of a commit failed in turn, and a run "killed" at every
// step (the step hook throws past the commit, as if the process had ended there) and recovered.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "errors.h"
#include "output_set.h"
#include "program_run.h"
#include "set_commit.h"
#include "temp_dir.h"

using namespace autoeq;

namespace {

// The folder's entries, sorted, with their contents: "name=contents;" ("name/" for a folder).
std::string listing(const std::string& dir) {
  std::string out;
  FILE* ls = popen(("ls -A '" + dir + "'").c_str(), "r");
  char name[256];
  while (ls && std::fgets(name, sizeof name, ls)) {
    std::string n(name);
    n.pop_back();
    struct stat st{};
    stat((dir + "/" + n).c_str(), &st);
    out += n + (S_ISDIR(st.st_mode) ? "/" : "=" + slurp(dir + "/" + n)) + ";";
  }
  if (ls) pclose(ls);
  return out;
}

// A folder with an old set (a.txt, c.txt), a file of the user's own, and a second folder with an
// old JSON file; the new set writes a.txt and b.txt, removes c.txt and replaces the JSON.
struct Fixture {
  TempDir dir;
  std::string out = dir.file("out"), other = dir.file("other");
  Fixture() {
    mkdir(out.c_str(), 0777);
    mkdir(other.c_str(), 0777);
    std::ofstream(out + "/a.txt") << "old a";
    std::ofstream(out + "/c.txt") << "old c";
    std::ofstream(out + "/mine.txt") << "the user's";
    std::ofstream(other + "/run.json") << "old json";
  }
  std::string state() const { return listing(out) + " | " + listing(other); }
  // The new set, its folders prepared, ready to commit.
  OutputSet newSet() const {
    OutputSet set(out);
    set.prepare();
    set.prepareFile(other + "/run.json", "the --json file");
    set.write("a.txt", "new a");
    set.write("b.txt", "new b");
    set.remove("c.txt");
    set.writePath(other + "/run.json", "new json");
    return set;
  }
  std::vector<std::string> commitNew() const { return newSet().commit(); }
  bool leftovers() const { return (listing(out) + listing(other)).find(kStagingPrefix) != std::string::npos; }
};

const std::string kOld = "a.txt=old a;c.txt=old c;mine.txt=the user's; | run.json=old json;";
const std::string kNew = "a.txt=new a;b.txt=new b;mine.txt=the user's; | run.json=new json;";

// Fails the step numbered `at` (from 1) with `err`; `lacking` steps always fail with their errno,
// as on a file system without them.
struct Faults {
  int at = 0, err = EIO, calls = 0;
  std::vector<std::pair<std::string, int>> lacking;
  explicit Faults(int at_, std::vector<std::pair<std::string, int>> lack = {}) : at(at_), lacking(std::move(lack)) {
    setCommitStepHook([this](const char* step) {
      for (const auto& l : lacking)
        if (l.first == step) return l.second;
      return ++calls == at ? err : 0;
    });
  }
  ~Faults() { setCommitStepHook(nullptr); }
};

struct Killed {};

// The three ways a file goes in: an exchange; a hard link and a rename; two renames.
const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> kFileSystems = {
    {"exchange", {}},
    {"no exchange", {{"exchange", EINVAL}}},
    {"no exchange, no links", {{"exchange", EINVAL}, {"link", EPERM}}},
};

}  // namespace

TEST(OutputSet, ReplacesOnlyTheSetsFilesAndKeepsTheUsersOwn) {
  TempDir dir;
  OutputSet made(dir.file("made/deeper/"));
  made.prepare();
  EXPECT_TRUE(exists(dir.file("made/deeper")));
  made.abandon();  // a run that ends before its files: the folders it made go again
  EXPECT_FALSE(exists(dir.file("made")));

  Fixture f;
  EXPECT_EQ(f.commitNew(), (std::vector<std::string>{f.out + "/a.txt", f.out + "/b.txt"}));
  EXPECT_EQ(f.state(), kNew);
  struct stat st{};
  ASSERT_EQ(stat((f.out + "/a.txt").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0044, 0u) << "a written file has the permissions of a new file";

  std::ofstream(dir.file("file")) << "x";
  try {
    OutputSet(dir.file("file/out")).prepare();
    ADD_FAILURE() << "a file in the folder's place";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), dir.file("file") + ": is not a folder, cannot hold the output files");
  }
}

// Whichever step fails, on each kind of file system, every old file is as it was and nothing else
// is left; a fault after the commit leaves at most a staging folder that the next run removes.
TEST(OutputSet, AFaultAtAnyStepLeavesTheOldSetUnchanged) {
  for (const auto& fs : kFileSystems) {
    int at = 1;
    for (bool done = false; !done && at < 100; ++at) {
      SCOPED_TRACE(fs.first + ", step " + std::to_string(at));
      Fixture f;
      OutputSet set = f.newSet();
      std::string msg;
      {
        Faults faults(at, fs.second);
        try {
          set.commit();
        } catch (const RunError& e) {
          msg = e.what();
        }
        done = faults.calls < at;
      }
      if (!msg.empty()) {
        EXPECT_NE(msg.find("(Input/output error); no file of the set was changed"), std::string::npos) << msg;
        EXPECT_EQ(f.state(), kOld);
      } else {
        recoverFolder(f.out);
        recoverFolder(f.other);
        EXPECT_EQ(f.state(), kNew);
      }
    }
    EXPECT_GT(at, 15) << fs.first << ": steps seen";
  }
  // A folder in a target's place: found before anything moves.
  Fixture f;
  mkdir((f.out + "/b.txt").c_str(), 0777);
  try {
    f.commitNew();
    ADD_FAILURE() << "a folder replaced";
  } catch (const RunError& e) {
    EXPECT_EQ(std::string(e.what()), f.out + "/b.txt: cannot be replaced (Is a directory); no file of the set was changed");
  }
  EXPECT_EQ(f.state(), "a.txt=old a;b.txt/;c.txt=old c;mine.txt=the user's; | run.json=old json;");
}

// A run that ends at any step (its locks go with it) leaves what the next run completes or rolls
// back: one whole set, the user's file kept, no staging folder. The folder of the JSON is
// recovered first or last.
TEST(OutputSet, AKillAtAnyStepLeavesOneWholeSetAfterRecovery) {
  for (const auto& fs : kFileSystems) {
    int olds = 0, news = 0, at = 1;
    for (bool done = false; !done && at < 100; ++at) {
      SCOPED_TRACE(fs.first + ", killed at step " + std::to_string(at));
      Fixture f;
      OutputSet set = f.newSet();
      int calls = 0;
      setCommitStepHook([&](const char* step) -> int {
        for (const auto& l : fs.second)
          if (l.first == step) return l.second;
        if (++calls == at) throw Killed();
        return 0;
      });
      try {
        set.commit();
        done = true;
      } catch (const Killed&) {
      }
      setCommitStepHook(nullptr);
      const bool left = f.leftovers();
      std::vector<std::string> notes = recoverFolder(at % 2 ? f.other : f.out);
      for (auto& n : recoverFolder(at % 2 ? f.out : f.other)) notes.push_back(n);
      const std::string state = f.state();
      EXPECT_TRUE(state == kOld || state == kNew) << state;
      olds += state == kOld;
      news += state == kNew;
      EXPECT_EQ(notes.empty(), !left) << "what was left is named";
      EXPECT_FALSE(f.leftovers());
    }
    EXPECT_GT(olds, 3) << fs.first;
    EXPECT_GT(news, 3) << fs.first;
  }
}

TEST(OutputSet, TheRecordKeepsEveryPathAndRefusesATornOne) {
  CommitMove m;
  m.target = "/a b/%x\n\x1B[2J.txt";
  m.staged = "/s/0";
  m.aside = "/s/0.old";
  m.newIno = 12345678901234ULL;
  m.oldIno = 7;
  CommitMove r = m;
  r.put = false;
  const std::string text = formatRecord({m, r});
  std::vector<CommitMove> back;
  ASSERT_TRUE(parseRecord(text, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].target, m.target);
  EXPECT_TRUE(back[0].put);
  EXPECT_FALSE(back[1].put);
  EXPECT_EQ(back[0].newIno, m.newIno);
  EXPECT_EQ(back[1].oldIno, 7u);
  EXPECT_FALSE(parseRecord(text.substr(0, text.size() - 4), back)) << "no end line";
}
