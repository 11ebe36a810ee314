#pragma once
// Media files: the names of clips and pictures, the JPEG, GIF and WBMP
// pictures, and the cleanup of the oldest clips when the disk runs short.
// Everything here may run on a camera's frame thread as well as on the GUI
// thread. Pictures are written to a temporary name in the same folder and
// renamed into place, so readers never see half a picture and a failed
// write leaves the previous file.
#include <QImage>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/codec/dib.h"

namespace wk {

// folder + "Kam"/"Cam" (English) + camera number + " " or " (name) " +
// "yyyy_mm_dd hh_nn_ss" (local time) + extension (".avi", "_r.jpg", ...).
// A "/" in the camera name becomes "_", so the name stays in folder.
std::string MakeMediaFileName(int cameraIndex, const std::string& folder,
                              const std::string& cameraName, const std::string& extension,
                              std::chrono::system_clock::time_point time);
// For a new clip: name itself when no file has it, else name with " (2)",
// " (3)", ... before its extension; "" when even " (9999)" is taken.
std::string MakeUniqueFileName(const std::string& name);

// Colour baseline JFIF at quality 1-100 (clamped). 0 written, -1 failure.
int SaveJpegFile(const QImage& bitmap, const std::string& fileName, int quality);
int SaveJpegFile(const DibView& bitmap, const std::string& fileName, int quality);
// One-image GIF (fixed palette, ordered dithering). 0 written, -1 failure.
int SaveGifFile(const QImage& bitmap, const std::string& fileName);
int SaveGifFile(const DibView& bitmap, const std::string& fileName);

// Starts ConverterDir + "wbmpconv.exe" -w width -h height base.jpg
// base.wbmp in WapDir without waiting for it: 0 started, -1 start failed
// (also for a base name with "/" or a leading "-", or a size below 1), -2
// converter missing. The program is started by an argument vector, never a
// shell, and only the child works in WapDir; this process's current folder
// never changes.
int ConvertJpgToWbmp(const std::string& baseName, int width, int height);
// The same, waiting for this conversion's own child: 0 it made its output
// (exit status 0), -1 and -2 as above, -3 not ended within timeout, -4 it
// failed (any other exit status or a signal).
int RunConverter(const std::string& baseName, int width, int height,
                 std::chrono::milliseconds timeout);
// Converters started and not yet ended; waiting for them (tests, shutdown).
int RunningConverters();
bool WaitForConverters(std::chrono::milliseconds timeout);

// The files the cameras still write or upload, as full paths: each
// panel's current clip and the clip of each busy clip-upload channel
// (its local folder joined with its file name). Set by the camera panel set.
using InUseFilesSource = std::function<std::vector<std::string>()>;
void SetInUseFilesSource(InUseFilesSource source);
// The free bytes for a folder, -1 when they cannot be read. The default
// reads statvfs of the folder itself.
using FreeSpaceSource = std::function<int64_t(const std::string& folder)>;
void SetFreeSpaceSource(FreeSpaceSource source);
// Both back to their defaults (no files in use, statvfs).
void ResetMediaHooks();
int64_t DiskFreeSpace(const std::string& folder);

// Compares canonical full paths; the first form asks the in-use source.
bool IsFileInUse(const std::string& fileName);
bool IsFileInUse(const std::string& fileName, const std::vector<std::string>& inUse);
// The oldest regular file folder/*.extension (extension without dot, any
// case) by last-write time in 2-second steps, not in use; ties go to the
// first name in byte order. false when there is none.
bool FindOldestFile(const std::string& folder, const std::string& extension, std::string* fileName);
bool FindOldestFile(const std::string& folder, const std::string& extension,
                    const std::vector<std::string>& inUse, std::string* fileName);
// Deletes the oldest files until the free space exceeds minFreeSpace: 0 when
// it does, -1 when 100 passes found nothing to delete or could not delete,
// and -1 without deleting anything when the free space cannot be read (one
// log line).
int DeleteOldestFiles(const std::string& folder, const std::string& extension,
                      int64_t minFreeSpace);
int DeleteOldestFiles(const std::string& folder, const std::string& extension, int64_t minFreeSpace,
                      const std::vector<std::string>& inUse);

}  // namespace wk
