// The next start after a crash: finding the newest report, zipping it with
// the logs, announcing it until the user has seen the notice, and opening
// its folder.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "editor/platform/paths.h"
#include "editor/shell/crash_reports.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace fs = std::filesystem;

namespace {

constexpr int kZipLevel = 1;  // fastest
constexpr size_t kZipChunk = 64 * 1024;
const char *const kLastSeenKey = "last_crash_report_seen";

std::atomic<ProgramLauncher> launcher_hook{nullptr};
std::atomic<void *> launcher_user{nullptr};

// The file's last-write time as the zip's local date (1980 at the earliest).
tm_zip ZipDateOf(const std::string &path) {
    tm_zip date = {0, 0, 0, 1, 0, 1980};
    struct stat status = {};
    std::tm local = {};
    if (stat(path.c_str(), &status) != 0 || !localtime_r(&status.st_mtime, &local) || local.tm_year < 80)
        return date;
    date = {(uInt)local.tm_sec, (uInt)local.tm_min, (uInt)local.tm_hour, (uInt)local.tm_mday, (uInt)local.tm_mon,
            (uInt)(local.tm_year + 1900)};
    return date;
}

bool CopyIntoZip(zipFile archive, std::FILE *file) {
    std::vector<char> chunk(kZipChunk);
    for (;;) {
        const size_t count = std::fread(chunk.data(), 1, chunk.size(), file);
        if (count && zipWriteInFileInZip(archive, chunk.data(), (unsigned)count) != ZIP_OK) return false;
        if (count < chunk.size()) return !std::ferror(file);
    }
}

// One entry named by the file's name without folder.
bool AddZipEntry(zipFile archive, const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    zip_fileinfo info = {};
    info.tmz_date = ZipDateOf(path);
    std::error_code error;
    const int large = fs::file_size(path, error) >= 0xFFFFFFFFull ? 1 : 0;
    const std::string name = fs::path(path).filename().string();
    bool added = zipOpenNewFileInZip64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       kZipLevel, large) == ZIP_OK;
    if (added) added = CopyIntoZip(archive, file);
    if (zipCloseFileInZip(archive) != ZIP_OK) added = false;
    std::fclose(file);
    return added;
}

bool IsFile(const std::string &path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

// The dump, its text report, then the extra files, into `archive_path`.
bool WriteCrashZip(const std::string &archive_path, const std::string &dump_path, const std::string *extra_paths,
                   u32 extra_count) {
    zipFile archive = zipOpen64(archive_path.c_str(), APPEND_STATUS_CREATE);
    if (!archive) return false;
    const bool dump_added = AddZipEntry(archive, dump_path);
    const std::string text_path = fs::path(dump_path).replace_extension(".txt").string();
    if (IsFile(text_path)) AddZipEntry(archive, text_path);
    for (u32 i = 0; i < extra_count; ++i)
        if (IsFile(extra_paths[i])) AddZipEntry(archive, extra_paths[i]);
    const bool finished = zipClose(archive, nullptr) == ZIP_OK;
    return dump_added && finished;
}

std::vector<std::string> RotatedLogPaths(const Editor *editor) {
    std::vector<std::string> paths;
    for (u32 i = 0; i < editor->rotated_logs.count; ++i)
        paths.push_back(fyr__vector_at<Text>(&editor->rotated_logs, i)->CStr());
    return paths;
}

// Reaps a started program in the background, so that no zombie is left.
void ReapLater(pid_t child) {
    try {
        std::thread([child] {
            InstallThreadCrashStack();
            int status = 0;
            waitpid(child, &status, 0);
        }).detach();
    } catch (const std::system_error &) {
        // Without a thread the child stays a zombie until the editor ends.
    }
}

bool LaunchProgram(const char *const *argv) {
    if (ProgramLauncher hook = launcher_hook.load(std::memory_order_acquire))
        return hook(argv, launcher_user.load(std::memory_order_relaxed));
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0) return false;
    ReapLater(child);
    return true;
}

}  // namespace

std::string CrashesFolder(const std::string &user_folder) { return WithTrailingSeparator(user_folder) + "crashes"; }

bool FindNewCrashReport(const std::string &user_folder, const std::string &last_seen, std::string *path,
                        std::string *name) {
    const fs::path folder = CrashesFolder(user_folder);
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;
    fs::path newest;
    fs::file_time_type newest_time{};
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code entry_error;
        if (!it->is_regular_file(entry_error) || it->path().extension() != ".dmp") continue;
        const fs::file_time_type time = it->last_write_time(entry_error);
        if (entry_error || (!newest.empty() && time <= newest_time)) continue;
        newest = it->path();
        newest_time = time;
    }
    if (newest.empty() || newest.filename().string() == last_seen) return false;
    *path = newest.string();
    *name = newest.filename().string();
    return true;
}

// The zip is written under a temporary name and renamed when whole, so that
// an existing zip (which is reused) is never one cut short.
bool ZipCrashReport(const std::string &dump_path, const std::string *extra_paths, u32 extra_count,
                    std::string *zip_path) {
    if (dump_path.empty()) return false;
    const std::string archive_path = fs::path(dump_path).replace_extension(".zip").string();
    std::error_code error;
    if (fs::exists(archive_path, error)) {
        *zip_path = archive_path;
        return true;
    }
    const std::string partial_path = archive_path + ".part";
    if (WriteCrashZip(partial_path, dump_path, extra_paths, extra_count)) {
        fs::rename(partial_path, archive_path, error);
        if (!error) {
            *zip_path = archive_path;
            return true;
        }
    }
    fs::remove(partial_path, error);
    return false;
}

bool CheckForCrashReport(Editor *editor) {
    const fyr_data_entry *seen = fyr__get_data_entry(&editor->settings, kLastSeenKey);
    std::string path, name;
    if (!FindNewCrashReport(editor->user_folder.CStr(), seen ? seen->text.data : "", &path, &name)) return false;
    editor->crash_notice_pending = 1;
    editor->crash_report_zipped = 0;
    editor->crash_report_path.Set(path.c_str());
    editor->crash_report_name.Set(name.c_str());
    const std::vector<std::string> logs = RotatedLogPaths(editor);
    std::string zip_path;
    if (ZipCrashReport(path, logs.data(), (u32)logs.size(), &zip_path)) {
        editor->crash_report_zipped = 1;
        editor->crash_report_path.Set(zip_path.c_str());
        editor->crash_report_name.Set(fs::path(zip_path).filename().string().c_str());
    }
    // The dump's name, which the next search compares with (not the zip's).
    // It is stored only once the user has seen the notice, so that a start
    // that never showed it offers the report again.
    editor->crash_report_dump_name.Set(name.c_str());
    editor->crash_report_seen_pending = 1;
    return true;
}

void Editor::MarkCrashReportSeen() {
    if (!crash_report_seen_pending) return;
    crash_report_seen_pending = 0;
    fyr__set_data_value_string(&settings, kLastSeenKey, crash_report_dump_name.CStr());
    SaveSettings();
}

void ShowInExplorer(const std::string &path) {
    if (path.empty()) return;
    const fs::path parent = fs::path(path).parent_path();
    std::string folder = parent.empty() ? std::string(".") : parent.string();
    // A relative folder starting with '-' would be read as an option.
    if (folder[0] == '-') folder = "./" + folder;
    const char *argv[] = {"xdg-open", folder.c_str(), nullptr};
    LaunchProgram(argv);
}

void SetProgramLauncher(ProgramLauncher launcher, void *user) {
    launcher_user.store(user, std::memory_order_relaxed);
    launcher_hook.store(launcher, std::memory_order_release);
}

}  // namespace fyr_editor
