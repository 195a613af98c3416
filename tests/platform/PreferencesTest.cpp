// The preference store against real files: typed reads, exact round trips, recovery from bad files,
// failed writes, and a writer killed at random moments.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/DataDir.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

// Exercises a key-value store saved as JSON by opening real files in throwaway folders, mostly by
// writing through one store object and reading back through a second one on the same path, so that
// what is checked is the file and not memory. The helpers write and read raw bytes, spot leftover
// temporaries and build the path a save goes through. The last two groups need more setup: one
// spawns a separate writer program, kills it and checks that the surviving store is a prefix of
// its writes, the other changes environment variables and restores them. Log capture runs
// alongside, because the number of lines is part of what is expected.
extern char** environ;

namespace fl {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// A fresh folder per test, removed afterwards.
class TempFolder {
public:
    // The process id keeps parallel test runs apart and the counter keeps folders within one run
    // apart. Clearing first matters because process ids are reused, so an earlier run may have
    // left a folder of the same name.
    TempFolder() {
        static int counter = 0;
        path_ = fs::path(testing::TempDir()) / fmt::format("fuselab-prefs-{}-{}", ::getpid(), counter++);
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // The error_code overload keeps a failed removal from throwing, which would end the whole
    // program when it happens in a destructor.
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Two copies would both delete the same folder, the first one while the other still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Writes by length and in binary mode, so zero bytes inside the text reach the file unchanged. The
// stream closes on return, so a store opened afterwards sees the whole content.
void writeFile(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Opening at the end makes tellg() give the size. For a file that cannot be opened tellg() gives
// -1, which is raised to 0, so the result is an empty string and not an error.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Comparing bit patterns tells -0.0 from 0.0, which the == operator treats as equal.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The store saves through <file>.tmp-<pid>; putting something in that spot makes a save fail, even as root.
fs::path ownTempPath(const fs::path& file) { return fs::path(file.string() + ".tmp-" + std::to_string(::getpid())); }

// Matches the temporaries of any process id, so it also finds those of killed writers.
std::vector<fs::path> tempFilesIn(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) found.push_back(entry.path());
    return found;
}

TEST(Preferences, ReadsTypedValuesAndKeepsThemAcrossReopening) {
    // A store built without a path has no file and keeps its values in memory alone.
    Preferences memory;
    EXPECT_EQ(memory.getInt("absent"), 0);
    EXPECT_EQ(bits(memory.getFloat("absent")), bits(0.0f));
    EXPECT_FALSE(memory.hasKey("absent"));
    memory.setInt("currentLevel", 4);
    EXPECT_EQ(memory.getInt("currentLevel"), 4);
    EXPECT_TRUE(memory.file().empty());

    TempFolder dir;
    const fs::path file = dir.path() / kPreferencesFile;
    // Capturing starts before the first open, so complaints from loading are caught too. The check
    // at the end of the test covers every open and save in between.
    LogCapture log(true);
    {
        // The inner scope ends this store before the next one opens the file, so the later reads
        // cannot come from this object's memory.
        Preferences prefs(file);
        EXPECT_TRUE(prefs.values().empty());
        EXPECT_FALSE(fs::exists(file)); // opening alone writes nothing
        prefs.setInt("currentLevel", 3);
        prefs.setFloat("musicVolume", 0.5f);
        prefs.setInt("swapped", 1);
        prefs.setFloat("swapped", 2.5f); // a key takes the type of its last write
        // Reading an entry as the other type gives zero; the stored 3 is not converted to 3.0.
        EXPECT_EQ(bits(prefs.getFloat("currentLevel")), bits(0.0f));
        EXPECT_EQ(prefs.getInt("musicVolume"), 0);
    }
    Preferences prefs(file);
    EXPECT_EQ(prefs.getInt("currentLevel"), 3);
    EXPECT_EQ(prefs.getFloat("musicVolume"), 0.5f);
    // The float write replaced the int entry, so after reloading the int read finds nothing of its
    // type, while the key itself exists.
    EXPECT_EQ(prefs.getInt("swapped"), 0);
    EXPECT_EQ(prefs.getFloat("swapped"), 2.5f);
    EXPECT_TRUE(prefs.hasKey("swapped"));
    EXPECT_FALSE(prefs.hasKey("absent"));

    prefs.deleteAll();
    EXPECT_TRUE(prefs.values().empty());
    // A second store opened while the first is alive shows that deleteAll() also emptied the file.
    EXPECT_TRUE(Preferences(file).values().empty());

    // A hand-written file: other spacing, a whole number in a float entry.
    writeFile(file, R"({"format":"fuselab-preferences","version":1,"values":{"v":{"float":1},"w":{"int":-5}}})");
    Preferences edited(file);
    EXPECT_EQ(edited.getFloat("v"), 1.0f);
    EXPECT_EQ(edited.getInt("w"), -5);
    // The part after << runs only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST(Preferences, FloatsAndKeysRoundTripExactly) {
    // These are the values where text conversion tends to lose something: 0.1 has no exact binary
    // form, 16777216 is 2^24, beyond which floats skip whole numbers, denorm_min is the smallest
    // positive float, and infinities and NaN have no JSON number to stand for them.
    const std::vector<float> floats = {0.1f,
                                       1e-7f,
                                       3.4e38f,
                                       -0.0f,
                                       1.0f,
                                       16777216.0f,
                                       std::numeric_limits<float>::max(),
                                       std::numeric_limits<float>::denorm_min(),
                                       std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::quiet_NaN()};
    // Quotes, backslashes, newlines and tabs need escaping inside a JSON string; the rest covers
    // multi-byte UTF-8 and the empty key, which is a valid one.
    const std::vector<std::string> keys = {"say \"hi\"", "back\\slash\nnew line", "ключ", "🎵 громкость", "", "tab\t"};

    TempFolder dir;
    const fs::path file = dir.path() / kPreferencesFile;
    LogCapture log(true);
    {
        Preferences prefs(file);
        for (std::size_t i = 0; i < floats.size(); ++i) prefs.setFloat(fmt::format("f{}", i), floats[i]);
        // The six keys get -3 to 2, so negative numbers and zero are covered and two swapped keys
        // would show.
        for (std::size_t i = 0; i < keys.size(); ++i) prefs.setInt(keys[i], static_cast<int>(i) - 3);
        prefs.setInt("min", std::numeric_limits<int>::min());
        prefs.setInt("max", std::numeric_limits<int>::max());
    }
    EXPECT_TRUE(log.lines().empty());

    const std::string text = readFile(file);
    EXPECT_NE(text.find(R"("f0": {"float": 0.1})"), std::string::npos) << text; // shortest form, not 0.100000001
    // The sign of negative zero has to be in the text, or the bit comparison after reopening would
    // fail.
    EXPECT_NE(text.find(R"("f3": {"float": -0.0})"), std::string::npos) << text;

    Preferences prefs(file);
    for (std::size_t i = 0; i < floats.size(); ++i) {
        float got = prefs.getFloat(fmt::format("f{}", i));
        // NaN is unequal to itself, so it is checked by kind; its exact bits are not required to
        // survive.
        if (std::isnan(floats[i]))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_EQ(bits(got), bits(floats[i])) << "wrote " << floats[i] << ", read " << got;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(prefs.getInt(keys[i]), static_cast<int>(i) - 3) << keys[i];
    EXPECT_EQ(prefs.getInt("min"), std::numeric_limits<int>::min());
    EXPECT_EQ(prefs.getInt("max"), std::numeric_limits<int>::max());

    // JSON cannot hold a key that is not UTF-8: it lives for the session, the rest still saves.
    prefs.setInt("\xff\xfe", 9);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("not valid UTF-8"));
    EXPECT_EQ(prefs.getInt("\xff\xfe"), 9);
    // The bad key is skipped when saving, so a new store cannot know it even though the live one
    // still returns 9.
    Preferences reopened(file);
    EXPECT_FALSE(reopened.hasKey("\xff\xfe"));
    // 11 floats, 6 keys and the two entries "min" and "max" make 19; the skipped key would make it
    // 20.
    EXPECT_EQ(reopened.values().size(), floats.size() + keys.size() + 2);
}

TEST(Preferences, CorruptFilesAreMovedAsideAndReplaced) {
    // The content is a string_view because some cases hold zero bytes, where a plain C string
    // would end early.
    struct Case {
        const char* name;
        std::string_view bytes;
        const char* reason; // part of the log line
    };
    // The sv suffix keeps zero bytes that a conversion from a plain literal would cut off. "\x7f"
    // stands apart from "ELF" because E is a hex digit and would be read as part of the escape.
    // The range cases sit just outside their types: 3000000000 is above the largest int,
    // 2147483647, and 1e39 is above the largest float, about 3.4e38.
    const Case cases[] = {
        {"empty file", "", "empty"},
        {"garbage bytes", "\x7f" "ELF\x02\x01\x00\xff\xfe junk"sv, "line 1"},
        {"truncated", "{\n  \"format\": \"fuselab-preferences\",\n  \"version\": 1,\n  \"values\": {\n"
                      "    \"currentLevel\": {\"int\": 1},\n    \"musicVol",
         "line 6"},
        {"array", "[1, 2, 3]", "found array"},
        {"another format", R"({"format": "something-else", "version": 1, "values": {}})", "not a preferences file"},
        {"newer version", R"({"format": "fuselab-preferences", "version": 2, "values": {}})", "unsupported version 2"},
        {"int holds text",
         "{\n  \"format\": \"fuselab-preferences\",\n  \"version\": 1,\n  \"values\": {\n"
         "    \"currentLevel\": {\"int\": \"x\"}\n  }\n}\n",
         "line 5: expected an integer for \"currentLevel\""},
        {"float holds a bool", R"({"format": "fuselab-preferences", "version": 1, "values": {"musicVolume": {"float": true}}})",
         "expected a number for \"musicVolume\""},
        {"int out of range", R"({"format": "fuselab-preferences", "version": 1, "values": {"n": {"int": 3000000000}}})",
         "integer out of range for \"n\""},
        {"float out of range", R"({"format": "fuselab-preferences", "version": 1, "values": {"n": {"float": 1e39}}})",
         "1e39"},
        {"unknown entry type", R"({"format": "fuselab-preferences", "version": 1, "values": {"n": {"text": "a"}}})",
         "for \"n\""},
        {"untyped number", R"({"format": "fuselab-preferences", "version": 1, "values": {"currentLevel": 3}})",
         "expected {\"int\": ...} or {\"float\": ...} for \"currentLevel\""},
        {"int holds a fraction", R"({"format": "fuselab-preferences", "version": 1, "values": {"n": {"int": 1.5}}})",
         "expected an integer for \"n\""},
        // What a power cut can leave on filesystems that do not journal data: zeroed blocks.
        {"zeroed blocks", "\0\0\0\0\0\0\0\0"sv, "line 1, column 1"},
        {"a store with more after it",
         "{\"format\": \"fuselab-preferences\", \"version\": 1, \"values\": {}}\n{\"format\": \"fuselab-prefer",
         "line 2, column 1"},
    };

    // All cases share one folder, so quick successive failures also prove no moved-aside file is reused.
    TempFolder dir;
    const fs::path file = dir.path() / kPreferencesFile;
    // Collected for a second look after the loop. The views point at string literals, so they stay
    // valid.
    std::vector<std::pair<fs::path, std::string_view>> asides;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // From the second case on, this replaces the good store that the previous round saved at
        // the same path.
        writeFile(file, c.bytes);
        // A new capture for each case makes the count of one line mean this case alone.
        LogCapture log(true);
        Preferences prefs(file);
        // Must stop the test when it fails, since the next line takes the first entry of the list.
        ASSERT_EQ(log.lines().size(), 1u);
        const std::string& line = log.lines().front();
        EXPECT_NE(line.find(file.string() + " is corrupt"), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_TRUE(prefs.values().empty());
        ASSERT_FALSE(prefs.movedAside().empty());
        EXPECT_NE(line.find(prefs.movedAside().string()), std::string::npos) << line;
        // The bad file is renamed, not copied, so its old place is free for the next save.
        EXPECT_FALSE(fs::exists(file));
        // The moved file keeps its exact bytes, so whatever was in it can still be recovered by
        // hand.
        EXPECT_EQ(readFile(prefs.movedAside()), c.bytes);
        asides.emplace_back(prefs.movedAside(), c.bytes);

        prefs.setInt("fresh", 7);
        Preferences reopened(file);
        EXPECT_EQ(reopened.getInt("fresh"), 7);
        // Still the one line from loading: neither the save nor the second open had anything to
        // report.
        EXPECT_EQ(log.lines().size(), 1u);
    }
    // Reading all moved files again after the last case shows that no later move landed on an
    // earlier one. Equal paths would collapse in the set and make it smaller than the case table.
    std::set<fs::path> distinct;
    for (const auto& [path, bytes] : asides) {
        distinct.insert(path);
        EXPECT_EQ(readFile(path), bytes) << path;
    }
    EXPECT_EQ(distinct.size(), std::size(cases));
}

TEST(Preferences, UnreadableFilesAreMovedAside) {
    TempFolder dir;
    const fs::path file = dir.path() / kPreferencesFile;
    // Something that opens but cannot be read as a file.
    fs::create_directory(file);
    LogCapture log(true);
    Preferences prefs(file);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains(file.string() + " cannot be read"));
    // The directory itself was renamed, which frees the name so that the next save can put a
    // regular file there.
    EXPECT_TRUE(fs::is_directory(prefs.movedAside()));
    prefs.setInt("a", 1);
    EXPECT_EQ(Preferences(file).getInt("a"), 1);
    EXPECT_EQ(log.lines().size(), 1u);
}

// A pipe in the save's place: opening it must not wait for a writer, and it is moved aside like any
// other file that cannot be read.
TEST(Preferences, APipeAsTheSaveNeitherBlocksNorIsReadAsAStore) {
    TempFolder dir;
    const fs::path file = dir.path() / kPreferencesFile;
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    LogCapture log(true);
    Preferences prefs(file);
    EXPECT_TRUE(log.contains(file.string() + " cannot be read"));
    // No entry came out of the pipe, so the store starts empty and reads give zero.
    EXPECT_EQ(prefs.getInt("a"), 0);
    prefs.setInt("a", 2);
    // Reading 2 through a new store shows that a real file took the pipe's place, since a pipe
    // keeps no data once both ends are closed.
    EXPECT_EQ(Preferences(file).getInt("a"), 2);
}

TEST(Preferences, UnreadableFilesThatCannotMoveAreNeverWrittenOver) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads and renames through any permission";
    TempFolder dir;
    const fs::path file = dir.path() / kPreferencesFile;
    writeFile(file, "the player's store");
    // The two permission changes block different things: without bits on the file it cannot be
    // opened, and without write permission on the folder no name in it can be changed, so moving
    // the file aside fails too.
    fs::permissions(file, fs::perms::none);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    // Put the permissions back however the test ends, so the folder can be removed.
    struct Restore {
        // The references stay valid because this object is declared last and so destroyed first.
        // That order also gives the folder its write permission back before TempFolder tries to
        // delete it.
        const fs::path& dir;
        const fs::path& file;
        ~Restore() {
            std::error_code ec;
            fs::permissions(dir, fs::perms::owner_all, ec);
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
        }
    } restore{dir.path(), file};

    LogCapture log(true);
    Preferences prefs(file);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains(file.string() + " cannot be read (Permission denied) and cannot be moved aside"));
    prefs.setInt("a", 2);
    prefs.setInt("b", 3);
    EXPECT_EQ(prefs.getInt("a"), 2);
    // One line comes from loading and one from the first refused save; the second setInt() adds
    // none.
    EXPECT_EQ(log.lines().size(), 2u); // "not saving" is said once
    // The test needs read permission itself before it can compare the content.
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_EQ(readFile(file), "the player's store");
}

TEST(Preferences, FailedWritesKeepValuesInMemory) {
    TempFolder dir;
    LogCapture log(true);

    // The store's folder is a plain file: nothing can be saved there, by anyone.
    writeFile(dir.path() / "plain-file", "x");
    const fs::path nowhere = dir.path() / "plain-file" / kPreferencesFile;
    Preferences homeless(nowhere);
    // A path where no store exists yet is not an error on opening; the trouble shows only at the
    // first write.
    EXPECT_TRUE(log.lines().empty());
    homeless.setInt("currentLevel", 2);
    homeless.setFloat("musicVolume", 0.25f);
    EXPECT_EQ(homeless.getInt("currentLevel"), 2);
    EXPECT_EQ(homeless.getFloat("musicVolume"), 0.25f);
    ASSERT_EQ(log.lines().size(), 2u); // one line per failed write
    EXPECT_TRUE(log.contains("could not save " + nowhere.string()));

    // A save that fails next to a good store leaves the store as it was.
    log.clear();
    const fs::path file = dir.path() / kPreferencesFile;
    Preferences prefs(file);
    prefs.setInt("currentLevel", 1);
    const std::string before = readFile(file);
    // A directory cannot be opened for writing as a file, so the next save fails before it touches
    // the store.
    fs::create_directory(ownTempPath(file));
    prefs.setInt("currentLevel", 5);
    EXPECT_EQ(prefs.getInt("currentLevel"), 5);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("could not save " + file.string()));
    EXPECT_EQ(readFile(file), before);
    // The live store answers 5 from memory while the file still says 1, which is what the next
    // start of the program would see.
    EXPECT_EQ(Preferences(file).getInt("currentLevel"), 1);

    // With the obstacle gone the same store object saves again, so one failure does not switch
    // saving off.
    fs::remove(ownTempPath(file));
    prefs.setInt("currentLevel", 6);
    EXPECT_EQ(Preferences(file).getInt("currentLevel"), 6);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(Preferences, StaleTemporaryFilesAreIgnoredAndCleared) {
    TempFolder dir;
    const fs::path file = dir.path() / kPreferencesFile;
    Preferences(file).setInt("currentLevel", 3);

    // A temporary from a writer that died mid-save: its pid is gone.
    pid_t dead = ::fork();
    // _exit() leaves without running exit handlers or flushing output buffers copied from the
    // parent, which could print test output twice.
    if (dead == 0) ::_exit(0);
    // The wait that follows is needed: until it is reaped, an exited child remains as a zombie
    // whose process id still exists, so its temporary would not count as abandoned.
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    const fs::path stale = file.string() + ".tmp-" + std::to_string(dead);
    const fs::path ours = ownTempPath(file);
    // One whose owner is alive (our parent) may be mid-save and must be left alone.
    const fs::path live = file.string() + ".tmp-" + std::to_string(::getppid());
    writeFile(stale, "{\"format\": \"fuselab-pref");
    writeFile(ours, "half a store from an earlier run with our pid");
    writeFile(live, "{}");

    LogCapture log(true);
    Preferences prefs(file);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(prefs.getInt("currentLevel"), 3);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    prefs.setInt("currentLevel", 4);
    EXPECT_EQ(Preferences(file).getInt("currentLevel"), 4);
    // The leftover under our own id did not stop the save, and no temporary remains once the save
    // is done.
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_TRUE(log.lines().empty());
}

// ---- A writer killed at random moments -------------------------------------------------------------

struct Writer {
    // The value -1 in both fields means that no writer was started.
    pid_t pid = -1;
    int output = -1; // the writer's stdout
};

Writer startWriter(const fs::path& dir, int keys) {
    int fds[2];
    // With O_CLOEXEC the child loses both original pipe ends when the program starts. Its stdout,
    // made by dup2, does not inherit that flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // argv needs pointers to writable characters, so these are local strings and not temporaries;
    // they have to live until the spawn call returns.
    std::string exe = FUSELAB_PREFS_WRITER_EXE, folder = dir.string(), count = std::to_string(keys);
    char* argv[] = {exe.data(), folder.data(), count.data(), nullptr};
    Writer writer;
    // posix_spawn returns the error number itself, so rc is tested and not errno.
    int rc = ::posix_spawn(&writer.pid, exe.c_str(), &actions, nullptr, argv, environ);
    // The parent's write end is closed right after this. If it stayed open, the pipe would not
    // report its end when the writer dies, and readOutput() would sit out its whole timeout.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return {};
    }
    // From here the caller owns the descriptor and has to close it.
    writer.output = fds[0];
    return writer;
}

// Reads until `until` appears or the writer goes quiet for `timeoutMs` (or closes its end).
std::string readOutput(int fd, std::string_view until, int timeoutMs) {
    std::string text;
    // An empty `until` disables the search, so reading goes on to the end of the pipe or the
    // timeout.
    while (until.empty() || text.find(until) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        // The timeout restarts with each wait, so it limits silence and not the total time. A
        // closed pipe also ends the wait, and the read below then returns 0.
        if (::poll(&p, 1, timeoutMs) <= 0) break;
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Writes go k0..k{keys-1}, round after round, each bumping one key by one round. So a store holding a
// prefix of that sequence has k0..k{m-1} at round r and the rest at r - 1 (absent for round 0), and the
// number of writes it holds is the sum of the rounds. Returns that number, or nothing (with `why`).
std::optional<long long> writesHeld(const Preferences& prefs, int keys, std::string& why) {
    std::vector<int> rounds;
    for (int i = 0; i < keys; ++i) {
        const std::string key = "k" + std::to_string(i);
        auto it = prefs.values().find(key);
        // A key that is absent counts as round 0, meaning that the writer has not reached it yet.
        int round = 0;
        if (it != prefs.values().end()) {
            // Even keys hold ints and odd keys floats. A value of the wrong type becomes -1 and is
            // rejected below.
            if (i % 2 == 0) {
                const int* v = std::get_if<int>(&it->second);
                round = v ? *v : -1;
            } else {
                const float* v = std::get_if<float>(&it->second);
                round = v ? static_cast<int>(*v) : -1;
                // Floats are stored as the round plus a quarter: 3.25 gives round 3 and matches,
                // while 3.5 also truncates to 3 but fails the comparison.
                if (v && *v != static_cast<float>(round) + 0.25f) round = -1;
            }
            if (round <= 0) {
                why = fmt::format("{} holds a value the writer never wrote", key);
                return std::nullopt;
            }
        }
        rounds.push_back(round);
    }
    long long writes = 0;
    for (int i = 0; i < keys; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // With six keys, rounds 3,3,2,2,2,2 pass and add up to 14 writes: two full rounds of six
        // plus two. 3,2,3,2,2,2 fails because a later key is ahead of an earlier one, and
        // 3,3,1,1,1,1 because a round is missing.
        if (rounds[at] > rounds.front() || rounds[at] < rounds.front() - 1 || (i > 0 && rounds[at] > rounds[at - 1])) {
            why = fmt::format("rounds {} are not a prefix of the writes", fmt::join(rounds, ","));
            return std::nullopt;
        }
        writes += rounds[at];
    }
    return writes;
}

TEST(Preferences, KilledWriterLeavesAPrefixOfItsWrites) {
    int kills = 300;
    // atoi() gives 0 for text that is no number, so the lower limit of 1 keeps the loop from being
    // skipped.
    if (const char* env = std::getenv("FUSELAB_CRASH_ROUNDS")) kills = std::max(1, std::atoi(env));
    constexpr int kKeys = 6;

    TempFolder dir;
    const fs::path file = dir.path() / kPreferencesFile;
    // The fixed seed repeats the same pauses in each run, though where a kill lands still depends
    // on scheduling.
    std::mt19937 rng(20261223);
    std::uniform_int_distribution<int> pauseUs(0, 3000);

    // The folder is kept across all kills, so this count carries over and the store may only move
    // forward.
    long long held = 0;
    int advanced = 0, midRound = 0, midSave = 0;
    std::set<long long> states;
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE(fmt::format("kill {}", kill));
        Writer writer = startWriter(dir.path(), kKeys);
        ASSERT_GT(writer.pid, 0) << "cannot start " << FUSELAB_PREFS_WRITER_EXE;
        // Anything before "ready" is a log line from loading: the store it found was bad.
        const std::string greeting = readOutput(writer.output, "ready\n", 10000);
        // The pause begins after "ready", so start-up time does not use it up.
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(rng)));
        ::kill(writer.pid, SIGKILL);
        int status = 0;
        ::waitpid(writer.pid, &status, 0);
        // The pipe still holds what the writer printed before it died, so a complaint made while
        // saving is found here.
        const std::string rest = readOutput(writer.output, {}, 1000);
        ::close(writer.output);
        // The checks come after the child is reaped and the pipe closed, so a failing one leaves
        // neither behind.
        ASSERT_EQ(greeting, "ready\n");
        ASSERT_EQ(rest, "");
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer exited on its own";
        // A temporary left behind means the kill hit between creating it and finishing the save.
        // It has to be counted before the store is opened, since opening clears the temporaries of
        // dead processes.
        if (!tempFilesIn(dir.path()).empty()) ++midSave;

        LogCapture log(true);
        Preferences prefs(file);
        ASSERT_TRUE(log.lines().empty()) << log.lines().front();
        ASSERT_TRUE(prefs.movedAside().empty());
        std::string why;
        auto writes = writesHeld(prefs, kKeys, why);
        ASSERT_TRUE(writes) << why;
        ASSERT_GE(*writes, held) << "a killed writer lost saved progress";
        if (*writes > held) ++advanced;
        // A count that is no multiple of six means the kill fell between the first and last key of
        // a round.
        if (*writes % kKeys != 0) ++midRound;
        held = *writes;
        states.insert(*writes);
    }
    std::printf("[          ] %d kills: progress advanced %d times to %lld writes, %zu distinct states, %d mid-round, "
                "%d mid-save\n",
                kills, advanced, held, states.size(), midRound, midSave);
    // Only meaningful if the kills really landed among the writes, some of them inside a save.
    if (kills >= 100) {
        EXPECT_GE(advanced, 3);
        EXPECT_GT(midSave, 0);
    }
}

// ---- Where the store lives ---------------------------------------------------------------------------

// Sets (or unsets) an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is copied because setenv() may invalidate the pointer from getenv(). An absent
    // value unsets the variable, which differs from setting it to an empty string. The name is
    // kept as a bare pointer, so it must outlive this object; the callers pass literals.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Preferences, DataDirectoryPrefersOverrideThenEnvironmentThenXdgThenHome) {
    TempFolder dir;
    const fs::path root = dir.path();
    // HOME points into the test folder, so the cases that fall back to it create nothing in the
    // real home directory.
    const std::string home = (root / "home").string();
    struct Case {
        const char* name;
        std::optional<fs::path> override;
        std::optional<std::string> dataDir, xdg;
        fs::path expected;
    };
    // The first three rows each take away the source that won before. The last two show that a
    // relative XDG_DATA_HOME is passed over and that an empty FUSELAB_DATA_DIR counts as unset.
    const Case cases[] = {
        {"override", root / "chosen", (root / "env").string(), (root / "xdg").string(), root / "chosen"},
        {"FUSELAB_DATA_DIR", std::nullopt, (root / "env").string(), (root / "xdg").string(), root / "env"},
        {"XDG_DATA_HOME", std::nullopt, std::nullopt, (root / "xdg").string(), root / "xdg" / "fuselab"},
        {"relative XDG_DATA_HOME", std::nullopt, std::nullopt, "relative/xdg", root / "home/.local/share/fuselab"},
        {"empty FUSELAB_DATA_DIR", std::nullopt, "", std::nullopt, root / "home/.local/share/fuselab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv h("HOME", home), d("FUSELAB_DATA_DIR", c.dataDir), x("XDG_DATA_HOME", c.xdg);
        const fs::path got = dataDirectory(c.override);
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(fs::is_directory(got));
    }
    // The ignored relative path must not have been created under the working directory either.
    EXPECT_FALSE(fs::exists("relative/xdg"));
}

} // namespace
} // namespace fl
