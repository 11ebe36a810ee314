#include "platform/settings/store_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/settings/store_format.h"
#include "platform/system/diagnostics.h"
#include "platform/system/files.h"

namespace wk::store {
namespace {

// A broken file is reported once, not on every open, until it reads again.
std::mutex g_reportMutex;
std::string g_lastReport;

void ReportOnce(const std::string& message) {
    {
        std::lock_guard lock(g_reportMutex);
        if (message == g_lastReport) return;
        g_lastReport = message;
    }
    ReportDiagnostic(" " + message);
}

void ForgetReport() {
    std::lock_guard lock(g_reportMutex);
    g_lastReport.clear();
}

bool Read(const std::filesystem::path& file, Document& doc, std::string& text, std::string& error) {
    const int err = ReadWholeFile(file, text);
    if (err == ENOENT) {
        doc = Document();
        return true;
    }
    std::string why;
    if (err != 0)
        why = std::strerror(err);
    else if (ParseDocument(text, doc, &why))
        return true;
    error = "Blad pliku ustawien " + file.string() + ": " + why + " (plik pozostawiony bez zmian)";
    return false;
}

Document CommitLocked(const std::filesystem::path& file, const std::vector<Change>& changes) {
    const StoreLock lock(file);
    Document doc;
    std::string before, error;
    if (!Read(file, doc, before, error)) throw RegistryError(error);
    for (const auto& c : changes) Apply(doc, c);
    const std::string after = FormatDocument(doc);
    if (after == before) return doc;
    RemoveStaleTempFiles(file);  // left by a writer that died; the lock keeps live ones out
    if (!ReplaceFileAtomically(file, after, 0600, &error))
        throw RegistryError("Blad zapisu ustawien " + file.string() + ": " + error);
    return doc;
}

}  // namespace

bool LoadDocument(const std::filesystem::path& file, Document& doc, std::string* error) {
    std::string text, why;
    if (Read(file, doc, text, why)) {
        ForgetReport();
        return true;
    }
    ReportOnce(why);
    if (error) *error = why;
    return false;
}

StoreLock::StoreLock(const std::filesystem::path& file) {
    const std::string lockFile = file.string() + ".lock";
    fd_.reset(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    const auto fail = [&] {
        return RegistryError("Blad blokady ustawien " + lockFile + ": " + std::strerror(errno));
    };
    if (!fd_) throw fail();
    while (::flock(fd_.get(), LOCK_EX) != 0)
        if (errno != EINTR) throw fail();
}

Document CommitChanges(const std::filesystem::path& file, const std::vector<Change>& changes) {
    try {
        return CommitLocked(file, changes);
    } catch (const RegistryError& e) {
        // Every failed save is logged: its changes are lost.
        ReportDiagnostic(std::string(" ") + e.what());
        throw;
    }
}

}  // namespace wk::store
