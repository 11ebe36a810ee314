// The cleanup of the oldest clips when the disk runs short.

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>

#include "app/core/log.h"
#include "app/core/media.h"
#include "platform/system/file_ops.h"
#include "platform/system/files.h"

namespace wk {
namespace {

// Guards the two hook slots, not the hooks while they run. Callers copy a hook out under the lock
// and call the copy after releasing it, so a hook may take other locks or even set a new hook
// without a deadlock.
std::mutex g_hooksMutex;
InUseFilesSource g_inUse;
FreeSpaceSource g_freeSpace;

constexpr int kMaxFailedPasses = 100;

std::vector<std::string> InUseNow() {
    InUseFilesSource source;
    {
        std::lock_guard lock(g_hooksMutex);
        source = g_inUse;
    }
    return source ? source() : std::vector<std::string>();
}

// Makes different spellings of one path comparable: "/rec/x/../a.avi" and "/rec/a.avi" give the
// same text when no links are involved. The weak form accepts a path whose last parts do not exist
// yet. On an error the path is compared as it was given.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? path : p.string();
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool HasExtension(const std::string& name, const std::string& ext) {
    // The extra character is the dot, so "avi" alone does not match the extension "avi", while
    // "a.AVI" does. The length test comes first and keeps the index in range.
    if (name.size() < ext.size() + 1 || name[name.size() - ext.size() - 1] != '.') return false;
    return std::equal(ext.begin(), ext.end(), name.end() - static_cast<ptrdiff_t>(ext.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// The last-write time as a packed date and time of two-second steps (date
// in the high half), in local time. Years before 1980 pack as 0.
int64_t PackedTime(time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) return 0;
    const auto year = static_cast<uint32_t>(std::min(tm.tm_year - 80, 127));
    // The offset from 1980 is capped at 127 to fit its seven bits, and the unsigned type leaves
    // room for the top one. Year offset 0, month 1, day 2 and 5 seconds past midnight pack as
    // 2097152 + 131072 + 2 = 2228226; 4 seconds past gives the same value, a tie.
    const uint32_t v = year << 25 | static_cast<uint32_t>(tm.tm_mon + 1) << 21 |
                       static_cast<uint32_t>(tm.tm_mday) << 16 |
                       static_cast<uint32_t>(tm.tm_hour) << 11 |
                       static_cast<uint32_t>(tm.tm_min) << 5 | static_cast<uint32_t>(tm.tm_sec / 2);
    return v;
}

bool FindOldest(const std::string& folder, const std::string& ext,
                const std::vector<std::string>& inUse, std::string* fileName) {
    // Cleared first, because an empty name at the end is what reports that nothing was found.
    fileName->clear();
    std::vector<std::string> names;
    for (std::string& n : ListFolder(folder))
        if (HasExtension(n.c_str(), ext)) names.push_back(std::move(n));
    // Directory order is arbitrary; name order makes ties deterministic.
    std::sort(names.begin(), names.end());
    // Above every packed time, so the first eligible file is always accepted.
    int64_t best = std::numeric_limits<int64_t>::max();
    std::vector<std::string> used;
    for (const auto& u : inUse) used.push_back(Canonical(u));
    for (const std::string& n : names) {
        const std::string full = JoinPath(folder, n);
        const auto st = StatFile(full, false);
        // Entries whose state cannot be read, such as a file deleted since the listing, are passed
        // over along with folders and other special entries.
        if (!st || st->kind != FileKind::Regular) continue;
        const int64_t t = PackedTime(st->modified);
        // Equal times are skipped too, which leaves a tie with the earlier name. Testing this
        // before the in-use list also saves resolving the path of a file that could not win.
        if (t >= best) continue;
        if (std::find(used.begin(), used.end(), Canonical(full)) != used.end()) continue;
        best = t;
        *fileName = full;
    }
    return !fileName->empty();
}

// Takes the in-use list as a function and calls it on every pass that searches for a file, so the
// list can change while the cleanup runs.
int DeleteOldest(const std::string& folder, const std::string& ext, int64_t minFree,
                 const std::function<std::vector<std::string>()>& inUse) {
    int attempts = 1;
    for (;;) {
        // Read before every deletion: nothing goes on an unreadable figure.
        const int64_t free = DiskFreeSpace(folder);
        if (free < 0) {
            WriteLog(NowText() + " Nieznane wolne miejsce na dysku: " + folder +
                     ", nic nie usunieto");
            return -1;
        }
        // The space must exceed the limit; an equal figure still leads to another deletion.
        if (free > minFree) return 0;
        // Failed passes are what count, in total and not in a row; successful deletions are
        // unlimited. With nothing to delete, the hundredth failure raises attempts from 1 to 101,
        // the free space is read once more, and the loop gives up here.
        if (attempts > kMaxFailedPasses) return -1;
        std::string oldest;
        if (!FindOldest(folder, ext, inUse(), &oldest) || !RemoveFile(oldest)) ++attempts;
    }
}

}  // namespace

void SetInUseFilesSource(InUseFilesSource source) {
    std::lock_guard lock(g_hooksMutex);
    g_inUse = std::move(source);
}

void SetFreeSpaceSource(FreeSpaceSource source) {
    std::lock_guard lock(g_hooksMutex);
    g_freeSpace = std::move(source);
}

void ResetMediaHooks() {
    std::lock_guard lock(g_hooksMutex);
    g_inUse = nullptr;
    g_freeSpace = nullptr;
}

int64_t DiskFreeSpace(const std::string& folder) {
    FreeSpaceSource source;
    {
        std::lock_guard lock(g_hooksMutex);
        source = g_freeSpace;
    }
    if (source) return source(folder);
    const std::optional<uint64_t> free = FreeDiskSpace(folder);
    // A failed reading becomes -1, which DeleteOldest tells apart from a full disk's 0 and answers
    // by deleting nothing.
    return free ? static_cast<int64_t>(*free) : -1;
}

bool IsFileInUse(const std::string& fileName) {
    return IsFileInUse(fileName, InUseNow());
}

bool IsFileInUse(const std::string& fileName, const std::vector<std::string>& inUse) {
    const std::string me = Canonical(fileName);
    return std::any_of(inUse.begin(), inUse.end(),
                       [&](const std::string& u) { return Canonical(u) == me; });
}

bool FindOldestFile(const std::string& folder, const std::string& extension,
                    std::string* fileName) {
    return FindOldest(folder, extension, InUseNow(), fileName);
}

bool FindOldestFile(const std::string& folder, const std::string& extension,
                    const std::vector<std::string>& inUse, std::string* fileName) {
    return FindOldest(folder, extension, inUse, fileName);
}

int DeleteOldestFiles(const std::string& folder, const std::string& extension,
                      int64_t minFreeSpace) {
    // Passes the function itself, not its result, so a clip begun during the cleanup is seen by
    // the next search.
    return DeleteOldest(folder, extension, minFreeSpace, InUseNow);
}

int DeleteOldestFiles(const std::string& folder, const std::string& extension, int64_t minFreeSpace,
                      const std::vector<std::string>& inUse) {
    return DeleteOldest(folder, extension, minFreeSpace, [&] { return inUse; });
}

}  // namespace wk
