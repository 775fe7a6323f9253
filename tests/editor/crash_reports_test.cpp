// Crash reports: forked children that crash in each way the handler covers,
// the report's texts, finding and zipping a report at the next start, and
// the GPU line on lavapipe.
//
// The children fork from this process, so the crashing tests come first:
// the lavapipe device (whose driver starts threads) is made by the last ones.
#include <minizip/unzip.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/shell/crash_reports.h"
#include "editor/shell/gpu_description.h"
#include "editor/shell/support_address.h"
#include "support/crash_child.h"
#include "support/editor_test.h"
#include "../vorn/support/test_device.h"

namespace {

namespace fs = std::filesystem;
using namespace fyr_editor;
using namespace fyr_editor_test;

// --- Crashing children ------------------------------------------------------

__attribute__((noinline)) void ThrowUncaught() { throw std::runtime_error("nobody catches this"); }
// An exception leaving a noexcept function goes straight to std::terminate
// (the test framework would otherwise catch it in the child).
__attribute__((noinline)) void LetExceptionEscape() noexcept { ThrowUncaught(); }

// One row of the crash table. A null gpu means the child is given no GPU name, and the report must
// then hold no GPU line. Each entry of lines is checked as a whole line through HasLine, without
// its CR LF.
struct CrashCase {
    const char *name;
    void (*crash)();
    const char *gpu;
    std::vector<std::string> lines;  // lines the text report must hold
};

// Shared by the abort and terminate rows, because std::terminate and std::abort end in the same
// report. Neither has a faulting instruction, so the address line points to the call stack in the
// dump instead.
const char *const kAbortLines[] = {"Exception: 0xe0000001 (ABORT/TERMINATE (no SEH exception))",
                                   "Address: n/a - see the dump's call stack"};

// The lambdas capture nothing, so they convert to the plain function pointer that CrashCase
// stores. Just the first row sets a GPU name; the other three check that the GPU line stays away.
const CrashCase kCrashCases[] = {
    {"write to 0x10", WriteToLowAddress, "Test GPU | vendor 0x10DE",
     {"Exception: 0xc0000005 (ACCESS_VIOLATION)", "Access: write to 0x10", "GPU: Test GPU | vendor 0x10DE"}},
    {"abort", [] { std::abort(); }, nullptr, {kAbortLines[0], kAbortLines[1]}},
    {"terminate", LetExceptionEscape, nullptr, {kAbortLines[0], kAbortLines[1]}},
    {"stack overflow", [] { Recurse(0); }, nullptr, {"Exception: 0xc00000fd (STACK_OVERFLOW)"}},
};

// The search includes the CR LF, so a longer value does not match: "Access: write to 0x10" is not
// found in "Access: write to 0x100", where a 0 follows instead of CR LF. The compare at position 0
// is for the first line of the text, which has no line feed before it.
bool HasLine(const std::string &text, const std::string &line) {
    return text.find(line + "\r\n") != std::string::npos &&
           (text.compare(0, line.size(), line) == 0 || text.find("\n" + line + "\r\n") != std::string::npos);
}

class CrashChildTest : public ::testing::Test {
protected:
    // New for each test, since the test framework constructs a fixture per test. A test that runs
    // a second child needs another TempFolder, because CrashFiles would otherwise list the reports
    // of both children.
    TempFolder folder;
};

// Each crash ends the child with 3 and leaves one dump and one text report
// with the same dated name; the text is CR LF, at most 4095 bytes, and names
// the dump; the message on standard error points at the dump.
TEST_F(CrashChildTest, EachCrashLeavesOneReportPairAndExitsWithThree) {
    // The eight and six digits are the date and time that BuildCrashFileName appends, and Alpha_33
    // is the version "Alpha 33" with its space replaced.
    const std::regex name_shape(R"(FYREditor-Alpha_33-\d{8}-\d{6}\.(dmp|txt))");
    for (const CrashCase &crash : kCrashCases) {
        SCOPED_TRACE(crash.name);
        // A folder per case keeps the counts below at exactly one dump and one text; in a shared
        // folder the second case would already find two of each.
        TempFolder user;
        CrashChildSetup setup = ChildSetupIn(user);
        setup.gpu = crash.gpu;
        // The files are read after the child has ended. A wrong exit ends the whole test here, as
        // the checks below would have no complete report to read.
        ASSERT_TRUE(ExitedWith(RunCrashingChild(setup, crash.crash), 3));
        const std::vector<std::string> dumps = CrashFiles(user.Path(), ".dmp");
        const std::vector<std::string> texts = CrashFiles(user.Path(), ".txt");
        ASSERT_EQ(dumps.size(), 1u);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_TRUE(std::regex_match(fs::path(dumps[0]).filename().string(), name_shape));
        // Comparing the paths after swapping the extension shows that both files share folder,
        // version, date and time, which is what ties a text report to its dump.
        EXPECT_EQ(fs::path(texts[0]).replace_extension(".dmp"), fs::path(dumps[0]));

        const std::string text = fyr_test::read_file(texts[0]);
        EXPECT_LE(text.size(), 4095u);
        EXPECT_TRUE(HasCrLfLines(text)) << text;
        // A reverse search that starts at position 0 can match nowhere but at the beginning, so
        // this tests that the report starts with these two lines.
        EXPECT_EQ(text.rfind("FYREditor crash report\r\nVersion: Alpha 33\r\n", 0), 0u) << text;
        EXPECT_TRUE(HasLine(text, "Minidump: " + dumps[0])) << text;
        for (const std::string &line : crash.lines) EXPECT_TRUE(HasLine(text, line)) << text;
        // Both sides are truth values, so the check works in both directions: a GPU name must
        // produce the line, and a null one must not.
        EXPECT_EQ(text.find("GPU: ") != std::string::npos, crash.gpu != nullptr) << text;
        EXPECT_NE(text.find("Crashing thread: "), std::string::npos);

        const std::string dump = fyr_test::read_file(dumps[0]);
        // The leading line feeds make the later headings start a line of their own; the first
        // heading opens the dump and has none. "Stack (" stops at the parenthesis, so what follows
        // it is left open.
        for (const char *section : {"FYREditor crash dump\n", "\nBack trace:\n", "\nStack (", "\nMemory map:\n"})
            EXPECT_NE(dump.find(section), std::string::npos) << section;
        const std::string message = fyr_test::read_file(setup.stderr_path);
        EXPECT_TRUE(SanitizersQuiet(message)) << message;
        // A substring search, so other output on standard error may surround the message. The
        // dump's full path must stand between the fixed texts exactly as the file was found on
        // disk.
        EXPECT_NE(message.find("FYREditor has crashed and needs to close.\r\n\r\nA crash report was saved to:\r\n" +
                               dumps[0] + "\r\n\r\nNext time you start FYREditor"),
                  std::string::npos)
            << message;
    }
}

// A fault names the instruction's address and module; an uncaught exception
// names its type in the dump.
TEST_F(CrashChildTest, ReportsNameTheFaultingModuleAndTheExceptionType) {
    // The report is taken with at(0), which throws when the list is empty, so a missing file fails
    // the test instead of reading past the end of the vector.
    ASSERT_TRUE(ExitedWith(RunCrashingChild(ChildSetupIn(folder), WriteToLowAddress), 3));
    const std::string text = fyr_test::read_file(CrashFiles(folder.Path(), ".txt").at(0));
    // The child is forked without starting another program, so its faulting code belongs to this
    // same test binary, whose file name the link gives.
    const std::string program = fs::read_symlink("/proc/self/exe").filename().string();
    // The pattern requires the Module line directly after the Address line, with the module's name
    // followed by a hexadecimal offset.
    EXPECT_TRUE(std::regex_search(text, std::regex("\r\nAddress: 0x[0-9a-f]+\r\nModule: " + program +
                                                   "\\+0x[0-9a-f]+\r\n")))
        << text;
    TempFolder other;
    ASSERT_TRUE(ExitedWith(RunCrashingChild(ChildSetupIn(other), LetExceptionEscape), 3));
    const std::string dump = fyr_test::read_file(CrashFiles(other.Path(), ".dmp").at(0));
    // This is the type's mangled name in the Itanium C++ ABI: St stands for std:: and 13 is the
    // length of "runtime_error".
    EXPECT_NE(dump.find("Uncaught exception of type: St13runtime_error"), std::string::npos);
}

// A fault while the dump is written (here: reading registers from a bad
// address) ends the dump with a note; the text report of the first crash is
// still written.
TEST_F(CrashChildTest, AFaultInsideTheReportStillLeavesTheTextReport) {
    // RaiseCrash is called with a made-up event, so the first crash needs no real fault. The
    // address 0x8 is just a value to print; the fault comes from the context pointer.
    ASSERT_TRUE(ExitedWith(RunCrashingChild(ChildSetupIn(folder),
                                            [] {
                                                CrashEvent event = {};
                                                event.code = kCrashCodeIllegalInstruction;
                                                event.access = kCrashAccessNone;
                                                event.address = 0x8;
                                                // A pointer into the lowest page, which is normally
                                                // not mapped, so reading the registers through it
                                                // raises a second fault in the middle of the dump.
                                                event.context = (const ucontext_t *)(uintptr_t)0x20;
                                                RaiseCrash(event);
                                            }),
                           3));
    const std::string text = fyr_test::read_file(CrashFiles(folder.Path(), ".txt").at(0));
    const std::string dump = CrashFiles(folder.Path(), ".dmp").at(0);
    // The three lines must follow each other directly: no Access line, since the event has no
    // access kind, and no Module line for 0x8. The dump is still named by its path, although it is
    // incomplete.
    EXPECT_NE(text.find("\r\nException: 0xc000001d (ILLEGAL_INSTRUCTION)\r\nAddress: 0x8\r\nMinidump: " + dump +
                        "\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(fyr_test::read_file(dump).find("\n(the dump stops here: a fault while writing it)\n"), std::string::npos);
}

// With a display, the message also goes to zenity as an argument vector.
TEST_F(CrashChildTest, ShowsTheMessageThroughZenityWhenADisplayIsThere) {
    // A separate folder for the replacement program, placed in the child's search path, while the
    // reports go to the fixture's folder.
    TempFolder programs;
    const std::string arguments = programs.File("arguments.txt");
    // The script writes each argument followed by a line feed, so the file shows where one
    // argument ends and the next begins, as long as the argument itself holds no line feed.
    fyr_test::write_file(programs.File("zenity"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments + "'\n");
    // Without the execute permission the script could not be started as a program.
    chmod(programs.File("zenity").c_str(), 0755);
    CrashChildSetup setup = ChildSetupIn(folder);
    setup.display = true;
    // The script's folder comes first, so it is found before a zenity installed on the machine.
    setup.path = programs.Path() + ":/usr/bin:/bin";
    ASSERT_TRUE(ExitedWith(RunCrashingChild(setup, [] { std::abort(); }), 3));
    const std::string dump = CrashFiles(folder.Path(), ".dmp").at(0);
    // The message has plain line feeds here, while the one on standard error has CR LF. The last
    // line feed is added by the script and is not part of the argument.
    EXPECT_EQ(fyr_test::read_file(arguments),
              "--error\n--no-markup\n--title=FYREditor\n--text=FYREditor has crashed and needs to close.\n\n"
              "A crash report was saved to:\n" +
                  dump +
                  "\n\nNext time you start FYREditor it will offer to show you the report so you can email it over"
                  " - it would really help to get this fixed.\n");
}

// Without a crashes folder nothing is written and the message says so.
TEST_F(CrashChildTest, WithoutACrashesFolderTheMessageSaysNothingWasSaved) {
    // A regular file where a folder is needed makes creating anything below it fail whatever the
    // user's permissions are, so the test also works when run as root.
    fyr_test::write_file(folder.File("blocker"), "a file where the user folder should be");
    CrashChildSetup setup = ChildSetupIn(folder);
    setup.user_folder = folder.File("blocker") + "/";
    ASSERT_TRUE(ExitedWith(RunCrashingChild(setup, WriteToLowAddress), 3));
    EXPECT_NE(fyr_test::read_file(setup.stderr_path)
                  .find("FYREditor has crashed and needs to close.\r\n\r\nA crash report could not be saved. "
                        "Please email "),
              std::string::npos);
}

// --- The report's texts ------------------------------------------------------

TEST(CrashTextTest, PrefixKeepsLettersAndDigitsOfTheVersion) {
    // In "1.2 a/b" the dot, the space and the slash each become an underscore, giving "1_2_a_b",
    // so a slash in the version cannot add a folder level. An empty version leaves the two dashes
    // side by side.
    struct Case {
        const char *version;
        const char *prefix;
    } cases[] = {{"Alpha 33", "/c/FYREditor-Alpha_33-"}, {"1.2 a/b", "/c/FYREditor-1_2_a_b-"}, {"", "/c/FYREditor--"}};
    for (const Case &c : cases) {
        char prefix[kCrashPathSize];
        EXPECT_TRUE(BuildCrashPrefix("/c", c.version, prefix, sizeof prefix));
        EXPECT_STREQ(prefix, c.prefix);
    }
    // A prefix whose file names would be cut is not kept: the text report
    // would overwrite the dump.
    char prefix[kCrashPathSize];
    // The prefix alone would take 250 characters: 230 for the folder and 20 for
    // "/FYREditor-Alpha_33-". Date, time and extension add 19, for 269 in all. The refusal returns
    // false and leaves an empty string.
    const std::string long_folder(230, 'f');
    EXPECT_FALSE(BuildCrashPrefix(long_folder.c_str(), "Alpha 33", prefix, sizeof prefix));
    EXPECT_STREQ(prefix, "");
}

TEST(CrashTextTest, FileNamesCarryTheLocalTime) {
    // The offset is in seconds and is added to the UTC time. 951782399 is 23:59:59 on 28 February
    // 2000; 3601 seconds more give 01:00:00 on the 29th, as 2000 is a leap year. The row with -1
    // needs division that rounds down: truncating would give day 0 with a negative time of day.
    struct Case {
        i64 seconds, offset;
        const char *name;
    } cases[] = {{0, 0, "p-19700101-000000.dmp"},
                 {951782399, 0, "p-20000228-235959.dmp"},
                 {951782399, 3601, "p-20000229-010000.dmp"},
                 {1704067199, -3600, "p-20231231-225959.dmp"},
                 {-1, 0, "p-19691231-235959.dmp"}};
    for (const Case &c : cases) {
        char name[64];
        // Time and offset are passed in, so the expected names hold in whatever time zone the test
        // runs.
        BuildCrashFileName(name, sizeof name, "p-", CrashLocalTime(c.seconds, c.offset), ".dmp");
        EXPECT_STREQ(name, c.name);
    }
}

TEST(CrashTextTest, ExceptionLinesFollowTheCodeAndAccess) {
    struct Case {
        // The rows cover an unknown code, an access violation with each of three access kinds, a
        // code without an access, and the abort code.
        u32 code;
        i32 access;
        const char *lines;  // between the thread line and the dump line
    } cases[] = {
        {0x00001234u, kCrashAccessNone, "Exception: 0x00001234 (UNKNOWN)\r\nAddress: 0x8\r\n"},
        {kCrashCodeAccessViolation, kCrashAccessRead,
         "Exception: 0xc0000005 (ACCESS_VIOLATION)\r\nAddress: 0x8\r\nAccess: read from 0xabc\r\n"},
        {kCrashCodeAccessViolation, kCrashAccessExecute,
         "Exception: 0xc0000005 (ACCESS_VIOLATION)\r\nAddress: 0x8\r\nAccess: execute at 0xabc\r\n"},
        {kCrashCodeAccessViolation, kCrashAccessUnknown,
         "Exception: 0xc0000005 (ACCESS_VIOLATION)\r\nAddress: 0x8\r\nAccess: unknown at 0xabc\r\n"},
        {kCrashCodeIntDivideByZero, kCrashAccessNone, "Exception: 0xc0000094 (INT_DIVIDE_BY_ZERO)\r\nAddress: 0x8\r\n"},
        {kCrashCodeAbort, kCrashAccessNone,
         "Exception: 0xe0000001 (ABORT/TERMINATE (no SEH exception))\r\nAddress: n/a - see the dump's call stack\r\n"},
    };
    // The two addresses differ so that the text shows which one went where: 0x8 on the Address
    // line and 0xabc on the Access line. The abort row prints neither, although both are set.
    for (const Case &c : cases) {
        CrashEvent event = {};
        event.code = c.code;
        event.access = c.access;
        event.address = 0x8;
        event.fault_address = 0xabc;
        // The final false says that the dump was not written, so the Minidump line reads NOT
        // WRITTEN even though a path is given.
        const CrashTextInput input = {"Alpha 33", "", 77, &event, "/c/a.dmp", false};
        char text[kCrashTextSize];
        FormatCrashText(input, text, sizeof text);
        EXPECT_EQ(std::string(text), std::string("FYREditor crash report\r\nVersion: Alpha 33\r\nCrashing thread: 77\r\n") +
                                         c.lines + "Minidump: NOT WRITTEN\r\n");
    }
}

// The 900 character path alone exceeds the limit. The returned value is the length after the cut,
// unlike snprintf, which returns the length the full text would have had. The message for an
// unsaved report fits and is compared whole.
TEST(CrashTextTest, MessageIsCutAt771Characters) {
    char message[kCrashMessageSize];
    const std::string long_path(900, 'p');
    EXPECT_EQ(FormatCrashMessage(long_path.c_str(), true, message, sizeof message), 771u);
    EXPECT_EQ(std::strlen(message), 771u);
    FormatCrashMessage("", false, message, sizeof message);
    EXPECT_EQ(std::string(message),
              std::string("FYREditor has crashed and needs to close.\r\n\r\nA crash report could not be saved. Please "
                          "email ") +
                  kSupportAddress + " with a note about what you were doing when this happened.");
}

// --- The next start ----------------------------------------------------------

void WriteFile(const std::string &path, const std::string &text, i64 age_seconds = 0) {
    // Moves the file's time back by age_seconds, so files written within the same instant still
    // have a definite order of age.
    fyr_test::write_file(path, text);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
}

// One unpacked archive entry; the year comes from the modification time stored in the archive and
// is a full year such as 2024.
struct ZipEntry {
    std::string name;
    std::string data;
    unsigned year;
};

// Returns the entries in the archive's own order, which the zip tests compare against. An archive
// that cannot be opened gives an empty list, so a caller's check of the count fails.
std::vector<ZipEntry> ReadZip(const std::string &path) {
    std::vector<ZipEntry> entries;
    unzFile archive = unzOpen64(path.c_str());
    if (!archive) return entries;
    for (int at = unzGoToFirstFile(archive); at == UNZ_OK; at = unzGoToNextFile(archive)) {
        unz_file_info64 info = {};
        char name[256] = "";
        unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        std::string data(info.uncompressed_size, '\0');
        unzOpenCurrentFile(archive);
        unzReadCurrentFile(archive, data.data(), (unsigned)data.size());
        unzCloseCurrentFile(archive);
        entries.push_back({name, data, info.tmu_date.tm_year});
    }
    unzClose(archive);
    return entries;
}

// The temporary folder plays the user folder, with the crashes folder already made inside it;
// Crash gives a path in there.
class CrashNextStartTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        fs::create_directory(folder.File("crashes"));
    }
    std::string Crash(const std::string &name) { return folder.File("crashes/") + name; }
    TempFolder folder;
};

// The text file and the folder named like a dump are both newer than the dumps, so they would win
// if the extension or the file type were ignored. Names and file times agree on which dump is
// newer.
TEST_F(CrashNextStartTest, NewestDumpIsOfferedUnlessAlreadySeen) {
    std::string path, name;
    EXPECT_FALSE(FindNewCrashReport(folder.Path(), "", &path, &name));  // empty folder
    WriteFile(Crash("FYREditor-a-20240101-000000.dmp"), "old", 100);
    WriteFile(Crash("FYREditor-a-20240102-000000.dmp"), "new", 50);
    WriteFile(Crash("FYREditor-a-20240103-000000.txt"), "not a dump", 0);
    fs::create_directory(Crash("folder.dmp"));
    ASSERT_TRUE(FindNewCrashReport(folder.Path(), "", &path, &name));
    EXPECT_EQ(name, "FYREditor-a-20240102-000000.dmp");
    EXPECT_EQ(path, Crash(name));
    // The newest dump is the one already seen, so the result is false; the older dump is not
    // offered in its place. The same string is passed both as the seen name and as the output.
    EXPECT_FALSE(FindNewCrashReport(folder.Path(), name, &path, &name));
    TempFolder empty;
    EXPECT_FALSE(FindNewCrashReport(empty.Path(), "", &path, &name));  // no crashes folder
}

// The text report is not passed in: it is found beside the dump by its name. The missing log and
// the empty path are skipped without failing the call, leaving three entries, stored under their
// file names without folders.
TEST_F(CrashNextStartTest, ZipHoldsDumpTextAndExistingLogsInOrderAndIsReused) {
    const std::string dump = Crash("r.dmp");
    WriteFile(dump, std::string(100000, 'd'));
    WriteFile(Crash("r.txt"), "text");
    WriteFile(folder.File("renderer.prev.txt"), "log");
    const std::string extras[] = {folder.File("missing.log"), "", folder.File("renderer.prev.txt")};
    std::string zip;
    ASSERT_TRUE(ZipCrashReport(dump, extras, 3, &zip));
    EXPECT_EQ(zip, Crash("r.zip"));
    const std::vector<ZipEntry> entries = ReadZip(zip);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "r.dmp");
    EXPECT_EQ(entries[0].data, std::string(100000, 'd'));
    EXPECT_EQ(entries[1].name, "r.txt");
    EXPECT_EQ(entries[2].name, "renderer.prev.txt");
    EXPECT_EQ(entries[2].data, "log");
    std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    // The zip library gives the full year, while tm_year counts from 1900: for 2024 it holds 124.
    EXPECT_EQ(entries[0].year, (unsigned)(local.tm_year + 1900));
    EXPECT_FALSE(fs::exists(zip + ".part"));
    // An existing zip is given back as it is.
    WriteFile(zip, "kept");
    std::string again;
    // The file now holds plain text that is no archive, so success here shows that an existing zip
    // is neither checked nor rebuilt.
    ASSERT_TRUE(ZipCrashReport(dump, extras, 3, &again));
    EXPECT_EQ(again, zip);
    EXPECT_EQ(fyr_test::read_file(zip), "kept");
}

// A dump without a text report still succeeds, with a single entry. The call fails for a dump that
// does not exist or an empty path, and then leaves the output string and the folder as they were.
TEST_F(CrashNextStartTest, ZipWithoutTextReportOrDumpFails) {
    WriteFile(Crash("only.dmp"), "d");
    std::string zip;
    ASSERT_TRUE(ZipCrashReport(Crash("only.dmp"), nullptr, 0, &zip));
    const std::vector<ZipEntry> entries = ReadZip(zip);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "only.dmp");
    for (const std::string &dump : {Crash("gone.dmp"), std::string()}) {
        std::string none = "unchanged";
        EXPECT_FALSE(ZipCrashReport(dump, nullptr, 0, &none));
        EXPECT_EQ(none, "unchanged");
    }
    EXPECT_FALSE(fs::exists(Crash("gone.zip")));
    EXPECT_FALSE(fs::exists(Crash("gone.zip.part")));
}

TEST_F(CrashNextStartTest, NewReportIsAnnouncedOnceWithItsZip) {
    editor->user_folder.Set(folder.Path().c_str());
    WriteFile(folder.File("renderer.prev.txt"), "log");
    Text log = {};
    log.Set(folder.File("renderer.prev.txt").c_str());
    fyr__vector_push_back<Text>(&editor->rotated_logs, log);
    WriteFile(Crash("FYREditor-a-1.dmp"), "d", 10);
    WriteFile(Crash("FYREditor-a-2.dmp"), "d", 5);
    // The older dump counts as seen, so the announcement must be for the second one.
    fyr__set_data_value_string(&editor->settings, "last_crash_report_seen", "FYREditor-a-1.dmp");

    ASSERT_TRUE(CheckForCrashReport(editor.get()));
    EXPECT_EQ(editor->crash_notice_pending, 1);
    EXPECT_EQ(editor->crash_report_zipped, 1);
    EXPECT_STREQ(editor->crash_report_name.CStr(), "FYREditor-a-2.zip");
    EXPECT_EQ(editor->crash_report_path.CStr(), Crash("FYREditor-a-2.zip"));
    // The dump and the rotated log; no text report was written for this dump.
    EXPECT_EQ(ReadZip(Crash("FYREditor-a-2.zip")).size(), 2u);
    // Not seen until the notice was: a second look finds it again.
    EXPECT_STREQ(fyr__get_data_entry(&editor->settings, "last_crash_report_seen")->text.data, "FYREditor-a-1.dmp");
    // The zip exists by now, so this call also goes through the reuse of an existing archive.
    EXPECT_TRUE(CheckForCrashReport(editor.get()));

    // Must be set before MarkCrashReportSeen, which writes the settings to this path; the file is
    // read back below.
    editor->settings_path.Set(folder.File("config.cfg").c_str());
    editor->MarkCrashReportSeen();
    // The setting holds the dump's name, not the zip's shown in crash_report_name, because the
    // search compares it with the names of dumps.
    EXPECT_STREQ(fyr__get_data_entry(&editor->settings, "last_crash_report_seen")->text.data, "FYREditor-a-2.dmp");
    EXPECT_EQ(ReadSettings(folder.File("config.cfg"))["last_crash_report_seen"], "FYREditor-a-2.dmp");
    // Cleared by hand, so that the last check proves the second look did not set it again.
    editor->crash_notice_pending = 0;
    EXPECT_FALSE(CheckForCrashReport(editor.get()));
    EXPECT_EQ(editor->crash_notice_pending, 0);
}

TEST_F(CrashNextStartTest, FolderIsOpenedWithAnArgumentVector) {
    // Static because the launcher is a plain function pointer: its lambda can capture nothing but
    // may use a static variable. It outlives the test, hence the clear for repeated runs.
    static std::vector<std::vector<std::string>> launched;
    launched.clear();
    SetProgramLauncher(
        [](const char *const *argv, void *) {
            std::vector<std::string> arguments;
            // The argument list ends with a null pointer. The strings are copied, so the checks do
            // not depend on the caller's memory after the launch.
            for (; *argv; ++argv) arguments.push_back(*argv);
            launched.push_back(arguments);
            return true;
        },
        nullptr);
    // Quotes and spaces would need escaping in a shell command. What gets opened is the folder
    // that holds the file, and the empty path on the next line launches nothing, so one launch is
    // expected.
    ShowInExplorer(Crash("it's \"a\" report.zip"));
    ShowInExplorer("");
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", folder.File("crashes")}));
    // A relative folder is never taken for an option.
    ShowInExplorer("-x/report.zip");
    SetProgramLauncher(nullptr, nullptr);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[1], (std::vector<std::string>{"xdg-open", "./-x"}));
}

// --- The GPU line -----------------------------------------------------------

TEST(GpuDescriptionTest, LineHasItsShapeAndIsCutAt255) {
    // Filled in by hand, so the format is tested without a device. The device number 0x2 is padded
    // to four digits, and the version is unpacked to 1.3.280.
    VkPhysicalDeviceProperties properties = {};
    std::strcpy(properties.deviceName, "Test GPU");
    properties.vendorID = 0x10DE;
    properties.deviceID = 0x2;
    properties.apiVersion = VK_MAKE_API_VERSION(0, 1, 3, 280);
    properties.driverVersion = 42;
    char line[kGpuDescriptionSize];
    FormatGpuDescription(line, sizeof line, properties, "drv", "info");
    EXPECT_STREQ(line, "Test GPU | vendor 0x10DE device 0x0002 | Vulkan 1.3.280 | driver drv info (raw 42)");
    const std::string long_info(300, 'i');
    EXPECT_EQ(FormatGpuDescription(line, sizeof line, properties, "drv", long_info.c_str()), 255u);
    EXPECT_EQ(std::strlen(line), 255u);

    SetCrashReportGpuName(long_info.c_str());
    // The setter cuts to 255 characters by itself, as it is given the 300 character text directly
    // here.
    EXPECT_EQ(GetCrashReportGpuName(), long_info.substr(0, 255));
    SetCrashReportGpuName(nullptr);  // ignored
    EXPECT_EQ(GetCrashReportGpuName().size(), 255u);
}

TEST(GpuDescriptionTest, LavapipeDeviceIsDescribed) {
    // A known earlier name makes it visible that a null device leaves the stored line alone.
    SetCrashReportGpuName("before");
    StoreGpuDescription(nullptr);
    EXPECT_EQ(GetCrashReportGpuName(), "before");
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    StoreGpuDescription(device);
    const std::string line = GetCrashReportGpuName();
    // The identifiers are allowed more than four digits because Vulkan vendor numbers assigned by
    // Khronos lie above 0xFFFF. Versions and driver text are left open, since they change with the
    // installed driver.
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(^llvmpipe.* \| vendor 0x[0-9A-F]{4,} device 0x[0-9A-F]{4,} )"
                                                  R"(\| Vulkan \d+\.\d+\.\d+ \| driver .+ \(raw \d+\)$)")))
        << line;
    EXPECT_LE(line.size(), 255u);
}

}  // namespace
