/*
 * Loads and commits the settings file around a one-entry, process-wide cache of the last parsed
 * content. Each load reads the file's bytes and reuses the parsed document only if path and bytes
 * both match. A commit locks, reads, copies the shared document, replays the changes and replaces
 * the file if the formatted text differs. Loads report failure by returning false, commits by
 * throwing. The two mutexes cover just the cache and the last report, not file access or parsing.
 */
#include "platform/settings/store_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <memory>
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

// The last file read, by its exact content: the program opens keys
// hundreds of times at start and at every Apply, and the file is parsed
// again only when its bytes changed (by us or by another process).
struct ParsedFile {
    std::string file;
    std::string text;
    std::shared_ptr<const Document> doc;
};
std::mutex g_parsedMutex;
ParsedFile g_parsed;

std::shared_ptr<const Document> Parsed(const std::filesystem::path& file, const std::string& text) {
    std::lock_guard lock(g_parsedMutex);
    // The caller gets a share in the document, so it stays alive after the cache moves on to other
    // content.
    if (g_parsed.doc && g_parsed.file == file.string() && g_parsed.text == text)
        return g_parsed.doc;
    return nullptr;
}

void RememberParsed(const std::filesystem::path& file, std::string text,
                    std::shared_ptr<const Document> doc) {
    std::lock_guard lock(g_parsedMutex);
    g_parsed = {file.string(), std::move(text), std::move(doc)};
}

bool Read(const std::filesystem::path& file, std::shared_ptr<const Document>& doc,
          std::string& text, std::string& error) {
    const int err = ReadWholeFile(file, text);
    // Only a missing file counts as an empty store; treating other errors so would let a commit
    // overwrite settings it could not read. With text empty, the first commit always writes,
    // because formatted output has at least its header line.
    if (err == ENOENT) {
        text.clear();
        doc = std::make_shared<const Document>();
        return true;
    }
    std::string why;
    if (err != 0) {
        why = std::strerror(err);
    } else if ((doc = Parsed(file, text))) {
        return true;
    } else {
        auto parsed = std::make_shared<Document>();
        if (ParseDocument(text, *parsed, &why)) {
            doc = parsed;
            RememberParsed(file, text, doc);
            return true;
        }
    }
    error = "Blad pliku ustawien " + file.string() + ": " + why + " (plik pozostawiony bez zmian)";
    return false;
}

std::shared_ptr<const Document> CommitLocked(const std::filesystem::path& file,
                                             const std::vector<Change>& changes) {
    // Taken before the read and held until the return or throw: a commit by another process
    // between our read and our replacement would otherwise be lost.
    const StoreLock lock(file);
    std::shared_ptr<const Document> read;
    std::string before, error;
    if (!Read(file, read, before, error)) throw RegistryError(error);
    // The document read may be shared with the cache and with readers, so changes go to a copy.
    auto doc = std::make_shared<Document>(*read);
    for (const auto& c : changes) Apply(*doc, c);
    std::string after = FormatDocument(*doc);
    // Compared as text, so a hand-edited file with its own comments or spacing is rewritten in the
    // standard form even when the changes alter no value.
    if (after == before) return doc;
    RemoveStaleTempFiles(file);  // left by a writer that died; the lock keeps live ones out
    if (!ReplaceFileAtomically(file, after, 0600, &error))
        throw RegistryError("Blad zapisu ustawien " + file.string() + ": " + error);
    RememberParsed(file, std::move(after), doc);
    return doc;
}

}  // namespace

bool LoadSharedDocument(const std::filesystem::path& file, std::shared_ptr<const Document>& doc,
                        std::string* error) {
    std::string text, why;
    if (Read(file, doc, text, why)) {
        // A good read clears the last report, so the same fault is logged again if it comes back.
        ForgetReport();
        return true;
    }
    ReportOnce(why);
    if (error) *error = why;
    return false;
}

bool LoadDocument(const std::filesystem::path& file, Document& doc, std::string* error) {
    std::shared_ptr<const Document> shared;
    if (!LoadSharedDocument(file, shared, error)) return false;
    doc = *shared;
    return true;
}

StoreLock::StoreLock(const std::filesystem::path& file) {
    // The lock sits on a separate file because a commit renames a new file over the settings; a
    // lock on the settings file would stay with the replaced one.
    const std::string lockFile = file.string() + ".lock";
    fd_.reset(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    const auto fail = [&] {
        return RegistryError("Blad blokady ustawien " + lockFile + ": " + std::strerror(errno));
    };
    if (!fd_) throw fail();
    // Waits as long as another holder keeps the lock; a signal that interrupts the wait only
    // restarts it.
    while (::flock(fd_.get(), LOCK_EX) != 0)
        if (errno != EINTR) throw fail();
}

std::shared_ptr<const Document> CommitChanges(const std::filesystem::path& file,
                                              const std::vector<Change>& changes) {
    try {
        return CommitLocked(file, changes);
    } catch (const RegistryError& e) {
        // Every failed save is logged: its changes are lost.
        ReportDiagnostic(std::string(" ") + e.what());
        throw;
    }
}

}  // namespace wk::store
