#pragma once
// Picture-name grammars of remote viewers, the grid cell of a camera panel,
// the program's own address and small text and file helpers. Apart from
// SetLocalIpSource nothing here keeps state; all may run on any thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wk {

// ---- Camera grid ----

struct CameraCell {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The cell of a camera (1-based) in a square grid of 1, 2, 3 or 4 columns
// chosen by the camera count, in a client area of the given size. A camera
// outside the grid gets the first cell.
CameraCell CalcCameraCell(int clientWidth, int clientHeight, int camera, int cameraCount);
// The same with out values; result 0.
int CalcCameraCell(int clientWidth, int clientHeight, int camera, int cameraCount, int& left,
                   int& top, int& width, int& height);

// ---- Addresses ----

// Makes the path begin and end with "/" ("" becomes "/"); result 0.
int NormalizeUrlPath(std::string& path);

// Where MakeHttpUrl learns the current local address: the camera area
// installs its connection object's GetLocalIP here. The source must return
// a copy that is safe to take from any thread. An empty function restores
// the default, which gives "127.0.0.1".
using LocalIpSource = std::function<std::string()>;
void SetLocalIpSource(LocalIpSource source);

// "http://" + address + ":" + port + "/": the local address and CfgHttpPort,
// or CfgExternalIP and CfgExternalPort when CfgPortForward is on.
std::string MakeHttpUrl();

// ---- Picture names ----
// Numeric fields are ASCII decimal digits only, the whole field, fitting in
// an int; no blanks, signs or empty fields. Separators are lowercase "x".

inline constexpr int kPictureWidthMin = 40, kPictureWidthMax = 720;
inline constexpr int kPictureHeightMin = 30, kPictureHeightMax = 576;
inline constexpr int kPictureQualityMin = 1, kPictureQualityMax = 99;
inline constexpr int kPictureRefreshMin = 1, kPictureRefreshMax = 999;

// "1x320x240x50.jpg": camera (1..4, not clamped), width, height, quality
// (clamped), extension "jpg", "gif" or "wbmp".
struct PictureName {
    int camera = 0;
    int width = 0;
    int height = 0;
    int quality = 0;
    std::string extension;
};

// "320x240x50x10xjpg.wml": width, height, quality, refresh (clamped), the
// format "wbmp", "gif" or "jpg", and the extension, exactly "wml".
struct PictureSettingsName {
    int width = 0;
    int height = 0;
    int quality = 0;
    int refresh = 0;
    std::string format;
    std::string extension;
};

std::optional<PictureName> ParsePictureName(std::string_view name);
std::optional<PictureSettingsName> ParsePictureNameExt(std::string_view name);

// Result 0 with the out values written, or -1 with none of them touched.
int ParsePictureName(std::string_view name, int& camera, int& width, int& height, int& quality,
                     std::string& extension);
int ParsePictureNameExt(std::string_view name, int& width, int& height, int& quality, int& refresh,
                        std::string& format, std::string& extension);

// The canonical name of parsed values ("2x720x30x99.gif"). Files, request
// slots and the converter use this name, never the name as it came.
std::string MakePictureName(const PictureName& p);
// "320x240x50x10xjpg.wml".
std::string MakePictureNameExt(const PictureSettingsName& p);

// ---- Text ----

// Replaces the first occurrence of pattern, 11 times over, so at most 11
// occurrences (a replacement holding the pattern may be replaced again).
// An empty pattern matches nothing. Result 0, or -1 when memory ran out
// (the text is then unchanged).
int ReplaceAllText(std::string_view pattern, std::string_view replacement, std::string& text);

// ---- Files ----

// Appends every line of the file followed by one blank to text. Lines end
// with LF or CR LF. Result 0, or -1 with text unchanged.
int ReadTextFileAsLine(const std::string& fileName, std::string& text);

// The run marker ExeDir + "/Run.wk", present while the program runs.
// create: makes it empty; 0, or -1 on failure. delete: 1 when a marker was
// deleted, else 0.
int SetRunMarker(bool create);

// Deletes the installer leftovers "setup.exe", "setup.cab", "setup.inf" and
// "setup.ini" from the folder; missing files are no error.
void DeleteSetupFiles(const std::string& folder);

}  // namespace wk
