/*
 * Checks platform's settings reading. ParseConfigText turns text into a map from lowercased keys
 * to trimmed values, and it reports each line it ignores in notes, up to a cap. FileConfig reads
 * such text from a path and exposes Present, Problem, Get, notes, GetSwitch and GetInt.
 * ParseSwitch and ParseDecimal are the value parsers behind these, and TraceWanted combines the
 * TAMVIK_TRACE variable with a config. One test runs the shell writer from tools/common.sh through
 * bash, which builds a copy of a user's settings with marker lines. The tests then check that
 * notes about the copy name the user's file and line.
 */
#include "platform/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/temp_tree.h"

namespace {

// True when some line holds the fragment as a substring; an empty vector gives false.
bool AnyContains(const std::vector<std::string>& lines, const std::string& fragment) {
  for (const auto& line : lines) {
    if (line.find(fragment) != std::string::npos) return true;
  }
  return false;
}

TEST(ConfigText, ParsesKeysCaseInsensitivelyAndReportsWhatItIgnores) {
  std::vector<std::string> notes;
  const auto values = platform::ParseConfigText(
      "# settings\n"
      "Install Directory = /games/tamvik \n"
      "\n"
      "broken line\n"
      "=no key\n"
      "install style=2\r\n"
      "Install Style=1\n"
      "Windowed=\n",
      &notes);
  // The key is found in lowercase, and the space after the value is trimmed away.
  EXPECT_EQ(values.at("install directory"), "/games/tamvik");
  EXPECT_EQ(values.at("install style"), "1");  // the last one wins; CR is trimmed
  // Only two keys survive, because the empty value of "Windowed" is refused and not stored.
  EXPECT_EQ(values.size(), 2u);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "line 4: no '=' in \"broken line\"; ignored",
                       "line 5: no key before '='; ignored",
                       "line 8: \"Windowed\" takes 1/0, yes/no, true/false or on/off, not \"\"; "
                       "ignored",
                   }));
}

TEST(ConfigText, JunkGivesAFewNotesNotOnePerLine) {
  std::string junk;
  // Five thousand lines, none holding an '='.
  for (int i = 0; i < 5000; ++i) junk += "\x01\x02 junk\n";
  std::vector<std::string> notes;
  EXPECT_TRUE(platform::ParseConfigText(junk, &notes).empty());
  // 21 notes: twenty about single lines, then one saying the rest are not listed.
  EXPECT_EQ(notes.size(), 21u);
  // The control bytes \x01 and \x02 show as '?' in the quoted line.
  EXPECT_EQ(notes.front(), "line 1: no '=' in \"?? junk\"; ignored");
}

// A control byte inside a value (anything below 0x20 but the tab, and DEL) makes the line
// unusable: a NUL would cut the value short where it is used as a C string, while its length
// counted the bytes after it. A tab is white space: around a value it is dropped, inside one kept.
TEST(ConfigText, AControlByteInsideAValueMakesTheLineUnusable) {
  using namespace std::string_literals;
  // Byte positions in the notes count from 1: in "/games\0/rest" the six bytes "/games" come
  // first, so the NUL is byte 7. In the long case "/" plus 50 d's is 51 bytes, so \x01 is byte 52,
  // and only the first 40 bytes of the value are quoted, followed by "...".
  const struct {
    const char* name;
    std::string line;
    const char* key;
    std::optional<std::string> value;  // nullopt: the line is ignored
    std::string note;                  // the note for line 2 when ignored
  } cases[] = {
      {"a NUL in the install directory", "Install Directory = /games\0/rest"s,
       "install directory", std::nullopt,
       "line 2: \"Install Directory\" has a control byte (0x00) at byte 7 of its value "
       "\"/games?/rest\"; ignored"},
      {"an escape", "Install Directory = /games/\x1b[31m", "install directory", std::nullopt,
       "line 2: \"Install Directory\" has a control byte (0x1B) at byte 8 of its value "
       "\"/games/?[31m\"; ignored"},
      {"a DEL", "Install Directory = /ga\x7Fmes", "install directory", std::nullopt,
       "line 2: \"Install Directory\" has a control byte (0x7F) at byte 4 of its value "
       "\"/ga?mes\"; ignored"},
      {"a carriage return inside", "Install Directory = /a\rb", "install directory",
       std::nullopt,
       "line 2: \"Install Directory\" has a control byte (0x0D) at byte 3 of its value "
       "\"/a?b\"; ignored"},
      {"a NUL in a drive's directory", "Drive E = cdrom /media\0/x"s, "drive e", std::nullopt,
       "line 2: \"Drive E\" has a control byte (0x00) at byte 13 of its value "
       "\"cdrom /media?/x\"; ignored"},
      {"a NUL after a switch word", "Windowed = yes\0"s, "windowed", std::nullopt,
       "line 2: \"Windowed\" has a control byte (0x00) at byte 4 of its value \"yes?\"; ignored"},
      {"a control byte past the quoted part",
       "Install Directory = /" + std::string(50, 'd') + "\x01", "install directory",
       std::nullopt,
       "line 2: \"Install Directory\" has a control byte (0x01) at byte 52 of its value \"/" +
           std::string(39, 'd') + "...\"; ignored"},
      {"a tab inside a directory", "Install Directory = /my\tgames", "install directory",
       "/my\tgames", ""},
      {"tabs around a value and between a drive's words", "Drive E =\tcdrom\t/media/cd\t",
       "drive e", "cdrom\t/media/cd", ""},
      {"bytes of a multi-byte name", "Install Directory = /games/\xE5\xA4\xA9\x80", "install directory",
       "/games/\xE5\xA4\xA9\x80", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> notes;
    // Control bytes in a comment line, and in an unknown key's line, are no business of the
    // reader's: the comment is skipped, the unknown key reported as such.
    const auto values = platform::ParseConfigText(
        "# \x1b[1mcomment\x1b[0m\n" + c.line + "\nColour\x01 = x\x02\n", &notes);
    const auto it = values.find(c.key);
    if (c.value) {
      ASSERT_NE(it, values.end());
      EXPECT_EQ(it->second, *c.value);
      EXPECT_EQ(notes, std::vector<std::string>{
                           "line 3: unknown key \"Colour?\" (misspelt?); ignored"});
    } else {
      EXPECT_EQ(it, values.end()) << it->second;
      EXPECT_EQ(notes, (std::vector<std::string>{
                           c.note, "line 3: unknown key \"Colour?\" (misspelt?); ignored"}));
    }
  }
}

// A copy of someone's settings with lines added below them (tools/run's) says whose lines stand
// above with the line "#@lines-above-from <absolute path>": a report about one of them names that
// file, at the same line number. The last such line counts; anything else is a comment.
TEST(ConfigText, AMarkerLineNamesTheFileOfTheLinesAboveIt) {
  // The tail of every note about a refused Windowed value, added after the file and line part.
  const std::string kBadSwitch =
      ": \"Windowed\" takes 1/0, yes/no, true/false or on/off, not \"maybe\"; ignored";
  const std::string kBadTrace =
      ": \"Trace\" takes 1/0, yes/no, true/false or on/off, not \"perhaps\"; ignored";
  const struct {
    const char* name;
    std::string text;
    // When this is empty, notes about lines under no marker begin with just "line N", as the
    // fourth case shows.
    std::string file;  // the name the text is read under
    std::vector<std::string> notes;
  } cases[] = {
      {"no marker", "Windowed = maybe\n", "/run/copy.conf",
       {"/run/copy.conf, line 1" + kBadSwitch}},
      {"the lines above and below a marker",
       "Windowed = maybe\n\n#@lines-above-from /home/me/tamvik.conf\nTrace = perhaps\n",
       "/run/copy.conf",
       {"/home/me/tamvik.conf, line 1" + kBadSwitch, "/run/copy.conf, line 4" + kBadTrace}},
      {"the last marker counts",
       "#@lines-above-from /old.conf\nWindowed = maybe\n"
       "  #@lines-above-from\t/home/me/tamvik.conf  \r\nTrace = perhaps\r\n",
       "/run/copy.conf",
       {"/home/me/tamvik.conf, line 2" + kBadSwitch, "/run/copy.conf, line 4" + kBadTrace}},
      {"no file name for the lines below",
       "Windowed = maybe\n#@lines-above-from /home/me/tamvik.conf\nTrace = perhaps\n", "",
       {"/home/me/tamvik.conf, line 1" + kBadSwitch, "line 3" + kBadTrace}},
      {"a relative path is no marker",
       "Windowed = maybe\n#@lines-above-from tamvik.conf\n", "/run/copy.conf",
       {"/run/copy.conf, line 1" + kBadSwitch}},
      {"a path with a control byte is no marker",
       "Windowed = maybe\n#@lines-above-from /home/\x1b/tamvik.conf\n", "/run/copy.conf",
       {"/run/copy.conf, line 1" + kBadSwitch}},
      {"the word without its path is no marker",
       "Windowed = maybe\n#@lines-above-from\n#@lines-above-from/home/me/tamvik.conf\n",
       "/run/copy.conf", {"/run/copy.conf, line 1" + kBadSwitch}},
      {"a comment that says as much is no marker",
       "Windowed = maybe\n# lines above from /home/me/tamvik.conf\n"
       "#@Lines-Above-From /home/me/tamvik.conf\n",
       "/run/copy.conf", {"/run/copy.conf, line 1" + kBadSwitch}},
  };
  // Every case refuses both its Windowed and its Trace value, so no value is ever stored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> notes;
    // The third argument names the file for lines that no marker covers.
    const auto values = platform::ParseConfigText(c.text, &notes, c.file);
    EXPECT_EQ(notes, c.notes);
    EXPECT_TRUE(values.empty());
  }
}

// When the notes run out, the one that says so names the file of the first line it leaves out.
TEST(ConfigText, TheNoteOfLinesNotListedNamesTheirFile) {
  std::string text;
  // Thirty junk lines, each worth a note.
  for (int i = 0; i < 30; ++i) text += "junk\n";
  std::vector<std::string> notes;
  platform::ParseConfigText(text + "#@lines-above-from /home/me/tamvik.conf\n", &notes,
                            "/run/copy.conf");
  ASSERT_EQ(notes.size(), 21u);
  EXPECT_EQ(notes[19], "/home/me/tamvik.conf, line 20: no '=' in \"junk\"; ignored");
  EXPECT_EQ(notes[20], "/home/me/tamvik.conf, more lines ignored; the rest are not listed");
  notes.clear();
  // Thirty more junk lines follow the marker, but the first unlisted line is still 21, above it,
  // so the user's file is named again.
  platform::ParseConfigText(text + "#@lines-above-from /home/me/tamvik.conf\n" + text, &notes,
                            "/run/copy.conf");
  EXPECT_EQ(notes.back(), "/home/me/tamvik.conf, more lines ignored; the rest are not listed");
  notes.clear();
  platform::ParseConfigText("junk\n#@lines-above-from /home/me/tamvik.conf\n" + text, &notes,
                            "/run/copy.conf");
  ASSERT_EQ(notes.size(), 21u);
  EXPECT_EQ(notes[0], "/home/me/tamvik.conf, line 1: no '=' in \"junk\"; ignored");
  EXPECT_EQ(notes[20], "/run/copy.conf, more lines ignored; the rest are not listed");
}

TEST(ConfigValues, SwitchesAndNumbersAndTheirRefusals) {
  const struct {
    const char* text;
    bool is_switch;
    bool on;
  } switches[] = {{"1", true, true},     {"0", true, false},    {"yes", true, true},
                  {"No", true, false},   {"TRUE", true, true},  {"false", true, false},
                  {"on", true, true},    {" Off ", true, false}, {"maybe", false, false},
                  {"", false, false},    {"2", false, false},   {"y", false, false}};
  // Switch words match whatever their case and with spaces around them (" Off "). "y" and "2" are
  // refused.
  for (const auto& c : switches) {
    // Starting from the opposite of the expected value makes a ParseSwitch that never writes fail
    // the check.
    bool on = !c.on;
    EXPECT_EQ(platform::ParseSwitch(c.text, &on), c.is_switch) << c.text;
    if (c.is_switch) {
      EXPECT_EQ(on, c.on) << c.text;
    }
  }
  const struct {
    const char* text;
    bool ok;
    long value;
  } numbers[] = {{"0555", true, 555}, {"10", true, 10},   {"-1", true, -1},   {"+3", true, 3},
                 {"0x10", false, 0},  {"1e3", false, 0},  {"12 3", false, 0}, {"", false, 0},
                 {"-", false, 0},     {"99999999999999999999", false, 0}};
  // A leading zero still reads as decimal (0555 is 555), and a sign is accepted. Hex, an exponent,
  // an inner space, empty text, a lone sign and a number too large for a long are all refused.
  for (const auto& c : numbers) {
    long value = 0;
    EXPECT_EQ(platform::ParseDecimal(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// A settings file from a table: what the path holds, then what the reader makes of it. Every read
// runs on its own thread under a time limit, so a reader that waits for ever fails instead of
// hanging the test.
TEST(FileConfig, ReadsOnlyWhatItCanAndSaysWhyNot) {
  struct Case {
    const char* name;
    std::function<void(testsupport::TempTree&, const std::string& path)> make;
    bool present;
    std::string problem;  // fragment of Problem() when not present
    const char* key;      // a key to look up
    std::optional<std::string> value;
    const char* note;  // fragment of a note, or null for none at all
  };
  // Returns a maker that writes the given contents as tamvik.conf and ignores the path.
  auto text = [](std::string contents) {
    return [contents](testsupport::TempTree& tree, const std::string&) {
      tree.Write("tamvik.conf", contents);
    };
  };
  // "exactly at the cap" works out to kMaxSize bytes: 21 for the first line, 1 for '#', kMaxSize −
  // 23 x's and 1 line feed. "past the cap" is larger still, since it holds kMaxSize x's plus other
  // bytes.
  const Case cases[] = {
      {"missing", [](auto&, const auto&) {}, false, "no settings file at ", "Install Directory",
       std::nullopt, nullptr},
      {"a named pipe",
       [](auto&, const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       false, ": not a regular file", "Install Directory", std::nullopt, nullptr},
      {"a link to /dev/zero",
       [](auto&, const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
       false, ": not a regular file", "Install Directory", std::nullopt, nullptr},
      {"a directory", [](auto& tree, const auto&) { tree.MakeDir("tamvik.conf"); }, false,
       ": not a regular file", "Install Directory", std::nullopt, nullptr},
      {"past the cap",
       text("Install Directory=/g\n# " + std::string(platform::FileConfig::kMaxSize, 'x') + "\n"),
       false, "is larger than 64 KiB; it was not read", "Install Directory", std::nullopt, nullptr},
      {"exactly at the cap",
       text("Install Directory=/g\n#" + std::string(platform::FileConfig::kMaxSize - 23, 'x') +
            "\n"),
       true, "", "Install Directory", "/g", nullptr},
      {"a link to a settings file",
       [](auto& tree, const std::string& path) {
         // The real file sits beside the link, so the link is followed to a regular file.
         tree.Write("real.conf", "Install Directory=/g\n");
         ASSERT_EQ(::symlink(tree.Path("real.conf").c_str(), path.c_str()), 0);
       },
       true, "", "Install Directory", "/g", nullptr},
      {"a byte-order mark", text("\xEF\xBB\xBFInstall Directory=/g\n"), true, "",
       "Install Directory", "/g", nullptr},
      {"CRLF line ends", text("Install Directory=/g\r\nInstall Style=1\r\n"), true, "",
       "Install Style", "1", nullptr},
      {"Windowed = yes", text("Windowed = yes\n"), true, "", "Windowed", "yes", nullptr},
      {"Windowed = no", text("Windowed = no\n"), true, "", "Windowed", "no", nullptr},
      {"Windowed = maybe", text("Install Style=1\nWindowed = maybe\n"), true, "", "Windowed",
       std::nullopt,
       ", line 2: \"Windowed\" takes 1/0, yes/no, true/false or on/off, not \"maybe\"; ignored"},
      {"a leading zero", text("Pixel Format = 0555\n"), true, "", "Pixel Format", "0555",
       nullptr},
      {"a pixel format there is none of", text("Pixel Format = 999\n"), true, "", "Pixel Format",
       std::nullopt, ", line 1: \"Pixel Format\" takes 565 or 555, not \"999\"; ignored"},
      {"a hexadecimal style", text("Install Style = 0x2\n"), true, "", "Install Style",
       std::nullopt, ", line 1: \"Install Style\" takes a whole decimal number, not \"0x2\""},
      {"a misspelt key",
       text("Instal Directory=/g\nInstal Directory=/h\nInstall Directory=/i\n"), true, "",
       "Install Directory", "/i", ", line 1: unknown key \"Instal Directory\" (misspelt?)"},
      {"a bad drive line", text("Drive E = floppy /mnt\nDrive F = cdrom\n"), true, "",
       "Drive F", "cdrom", ", line 1: \"Drive E\" takes \"cdrom <directory>\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempTree tree;
    const std::string path = tree.Path("tamvik.conf");
    c.make(tree, path);
    // The file is built on its own thread so a wait for ever, as on the named pipe, can be timed
    // out here.
    auto read = std::async(std::launch::async,
                           [path] { return std::make_unique<platform::FileConfig>(path); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Free the reader before failing: a writer ends its wait on a pipe.
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      FAIL() << "the reader did not return";
    }
    // get() hands over the unique_ptr that the thread made.
    const auto config = read.get();
    EXPECT_EQ(config->Present(), c.present);
    if (c.present) {
      EXPECT_EQ(config->Problem(), "");
    } else {
      // A missing file's Problem must hold both the case's fragment and the path read.
      EXPECT_NE(config->Problem().find(c.problem), std::string::npos) << config->Problem();
      EXPECT_NE(config->Problem().find(path), std::string::npos) << config->Problem();
    }
    EXPECT_EQ(config->Get(c.key), c.value);
    if (c.note == nullptr) {
      EXPECT_TRUE(config->notes().empty()) << config->notes().front();
    } else {
      ASSERT_EQ(config->notes().size(), 1u);  // a misspelt key is reported once
      // rfind with position 0 equals 0 only when the note begins with the path.
      EXPECT_EQ(config->notes()[0].rfind(path, 0), 0u) << config->notes()[0];
      EXPECT_TRUE(AnyContains(config->notes(), c.note)) << config->notes()[0];
    }
  }
}

// Runs tools/run's writer of the sample's settings (tools/common.sh) on `user_conf`; its exit
// status, or -1 when bash could not be started.
int WriteSampleSettings(const std::string& user_conf, const std::string& sample,
                        const std::string& out) {
  // $1 is the source folder; the rest are the writer's arguments.
  const std::vector<std::string> argv = {
      "/bin/bash", "-c",
      "root=$1; shift; source \"$root/tools/common.sh\" && tamvik_write_sample_settings \"$@\"",
      "bash", TAMVIK_SOURCE_DIR, user_conf, sample, out};
  // Forks, then execs bash in the child. The child exits with 127 if execv fails, and -1 is
  // returned if fork fails.
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> args;
    // execv takes a null-terminated array of char*. The pointers come from argv's strings, which
    // live until the exec.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  // Retries waitpid when a signal interrupts it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A bash killed by a signal gives -1, like a failed fork.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// tools/run starts the game on the sample through settings of its own made from the user's: a
// line of the user's the game cannot use is reported as the user's file's, at its own line, and
// the user's other lines still count while the sample's install lines win.
TEST(FileConfig, ToolsRunsCopyOfTheUsersSettingsReportsTheUsersFileAndLine) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    std::optional<std::string> user;  // the user's settings file; nullopt: none
    std::string note;                 // the one note, "{user}, line N: ...", or empty for none
    const char* key;                  // a user's key that still counts
    std::optional<std::string> value;
  } cases[] = {
      {"a bad line among good ones",
       "Windowed = yes\nPixel Format = 999\nDrive E = cdrom /media/cd\n"s,
       "{user}, line 2: \"Pixel Format\" takes 565 or 555, not \"999\"; ignored", "Drive E",
       "cdrom /media/cd"},
      {"no line feed after the last line", "Windowed = yes\nTrace = perhaps"s,
       "{user}, line 2: \"Trace\" takes 1/0, yes/no, true/false or on/off, not \"perhaps\"; "
       "ignored",
       "Windowed", "yes"},
      {"a NUL kept as it stands", "Install Style = 2\nDrive E = cdrom /m\0x\nWindowed = 1\n"s,
       "{user}, line 2: \"Drive E\" has a control byte (0x00) at byte 9 of its value "
       "\"cdrom /m?x\"; ignored",
       "Windowed", "1"},
      {"a byte-order mark and CR LF", "\xEF\xBB\xBFWindowed = maybe\r\nTrace = on\r\n"s,
       "{user}, line 1: \"Windowed\" takes 1/0, yes/no, true/false or on/off, not \"maybe\"; "
       "ignored",
       "Trace", "on"},
      {"a marker copied into the user's file",
       "#@lines-above-from /elsewhere/tamvik.conf\nWindowed = maybe\n"s,
       "{user}, line 2: \"Windowed\" takes 1/0, yes/no, true/false or on/off, not \"maybe\"; "
       "ignored",
       "Windowed", std::nullopt},
      {"no user file", std::nullopt, "", "Windowed", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempTree tree;
    const std::string user = tree.Path("home/tamvik.conf");
    if (c.user) tree.Write("home/tamvik.conf", *c.user);
    const std::string sample = tree.MakeDir("sample");
    const std::string copy = tree.Path("run/tamvik.conf");
    tree.MakeDir("run");
    // The writer must succeed even when the user has no settings file.
    ASSERT_EQ(WriteSampleSettings(user, sample, copy), 0);
    const platform::FileConfig config(copy);
    ASSERT_TRUE(config.Present()) << config.Problem();
    // The sample's install lines win over anything the user's file holds.
    EXPECT_EQ(config.Get("Install Directory"), sample);
    EXPECT_EQ(config.Get("Install Style"), "0");
    // The user's other lines still count: a good value reads back, a refused one is absent.
    EXPECT_EQ(config.Get(c.key), c.value);
    if (c.note.empty()) {
      EXPECT_TRUE(config.notes().empty()) << config.notes().front();
    } else {
      std::string note = c.note;
      // "{user}" is six characters long, and it is replaced by the user file's path.
      note.replace(note.find("{user}"), 6, user);
      // Even the case whose file carries its own marker for another path expects the user's file
      // to be named.
      EXPECT_EQ(config.notes(), std::vector<std::string>{note});
    }
  }
}

TEST(FileConfig, SwitchesAndNumbersReadAsTheProgramUsesThem) {
  testsupport::TempTree tree;
  tree.Write("tamvik.conf",
             "Windowed = Yes\nTrace = off\nPixel Format = 0555\nInstall Style = 0x2\n");
  platform::FileConfig config(tree.Path("tamvik.conf"));
  // GetSwitch reads "Yes" as on and "off" as off, whatever default is passed.
  EXPECT_TRUE(config.GetSwitch("windowed", false));
  EXPECT_FALSE(config.GetSwitch("trace", true));
  // The leading zero is read as decimal, giving 555.
  EXPECT_EQ(config.GetInt("pixel format", 565), 555);
  EXPECT_EQ(config.GetInt("install style", 0), 0);  // refused, so the default
  EXPECT_EQ(config.GetInt("absent", 7), 7);
}

TEST(TraceSwitch, SettingOrEnvironmentTurnsItOn) {
  const struct {
    const char* env;  // null: unset
    std::optional<std::string> setting;
    bool on;
  } cases[] = {
      {nullptr, std::nullopt, false}, {nullptr, "1", true},     {nullptr, "on", true},
      {nullptr, "maybe", false},      {"1", std::nullopt, true}, {"yes", "0", true},
      {"0", "1", false},              {"junk", "1", true},       {"", std::nullopt, false},
  };
  // The variable is saved first so the loop's changes to the process environment can be undone at
  // the end.
  const char* saved = std::getenv("TAMVIK_TRACE");
  const std::string saved_value = saved != nullptr ? saved : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.env ? c.env : "(unset)") + " / " + c.setting.value_or("(none)"));
    if (c.env != nullptr) {
      // Cases show the variable overriding the setting: "0" with setting "1" is off, and "yes"
      // with setting "0" is on.
      setenv("TAMVIK_TRACE", c.env, 1);
    } else {
      unsetenv("TAMVIK_TRACE");
    }
    platform::MemoryConfig config;
    if (c.setting) config.Set("Trace", *c.setting);
    // A fresh MemoryConfig each time, so no setting carries over from one case to the next.
    EXPECT_EQ(platform::TraceWanted(&config), c.on);
  }
  unsetenv("TAMVIK_TRACE");
  // With the variable unset, a null config gives false.
  EXPECT_FALSE(platform::TraceWanted(nullptr));
  // Restores the variable as it was before the test.
  if (saved != nullptr) setenv("TAMVIK_TRACE", saved_value.c_str(), 1);
}

TEST(MemoryConfig, IsAbsentUntilSomethingIsSet) {
  platform::MemoryConfig config;
  EXPECT_FALSE(config.Present());
  // An empty MemoryConfig reports "no settings" as its problem.
  EXPECT_EQ(config.Problem(), "no settings");
  config.Set("Install Directory", "/data");
  EXPECT_TRUE(config.Present());
  // Lookup ignores the key's case.
  EXPECT_EQ(*config.Get("INSTALL DIRECTORY"), "/data");
  config.SetPresent(false);
  // Once marked not present, its values are hidden from Get even though they were set.
  EXPECT_FALSE(config.Get("Install Directory").has_value());
}

}  // namespace
