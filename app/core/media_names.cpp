
/*
 * Builds the names of clips and pictures, and finds a numbered variant when a name is already
 * taken. MakeMediaFileName assembles text without looking for existing files. MakeUniqueFileName
 * looks at the disk but creates nothing, so its result is not reserved.
 */
#include <cstdio>
#include <ctime>

#include "app/core/globals.h"
#include "app/core/media.h"
#include "platform/system/file_ops.h"

namespace wk {

std::string MakeMediaFileName(int cameraIndex, const std::string& folder,
                              const std::string& cameraName, const std::string& extension,
                              std::chrono::system_clock::time_point time) {
    std::string name = folder;
    name += LangIndex == 1 ? "Cam" : "Kam";
    // Indexes start at 0 and names at 1: index 0 with the camera name "Door" begins "Cam1 (Door) "
    // in English.
    name += std::to_string(cameraIndex + 1);
    if (cameraName.empty()) {
        name += ' ';
    } else {
        std::string safe = cameraName;
        for (char& c : safe)
            if (c == '/') c = '_';
        name += " (" + safe + ") ";
    }
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d_%02d_%02d %02d_%02d_%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return name + stamp + extension;
}

std::string MakeUniqueFileName(const std::string& name) {
    if (!StatFile(name, false)) return name;
    const size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: "/rec.old/clip" becomes "/rec.old/clip
    // (2)", while "/rec/a.avi" becomes "/rec/a (2).avi".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
    for (int n = 2; n <= 9999; ++n) {
        std::string candidate =
            name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
        if (!StatFile(candidate, false)) return candidate;
    }
    return {};
}

}  // namespace wk
