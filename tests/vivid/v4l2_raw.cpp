/*
 * Asks V4L2 drivers directly, by ioctl, what they offer and how they are set. Nodes are found by
 * opening the video entries of /dev one after another and keeping those that belong to vivid; the
 * other functions work on a descriptor the caller has opened and still owns. Lists are built by
 * raising an index until the driver refuses it, so a refused first call gives an empty list.
 * Requests go through Ioctl, with the structure zeroed beforehand and just the fields that select
 * the answer filled in.
 */
#include "tests/vivid/v4l2_raw.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace wk::vivid {

// A failed open leaves -1 in fd_, which ok() reports. O_CLOEXEC keeps the device from staying open
// in a program started by the tests.
Fd::Fd(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

int Ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? errno : 0;
}

namespace {

// The driver's strings sit in fixed arrays; strnlen stops at the array's end if no terminator
// comes before it.
std::string Text(const uint8_t* s, size_t n) {
    return std::string(reinterpret_cast<const char*>(s),
                       strnlen(reinterpret_cast<const char*>(s), n));
}

}  // namespace

std::vector<VividNode> VividNodes(uint32_t wanted) {
    std::vector<VividNode> nodes;
    DIR* dir = ::opendir("/dev");
    if (!dir) return nodes;
    while (dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, "video", 5) != 0) continue;
        std::string path = std::string("/dev/") + e->d_name;
        Fd fd(path);
        v4l2_capability cap{};
        if (!fd.ok() || Ioctl(fd.get(), VIDIOC_QUERYCAP, &cap) != 0) continue;
        // capabilities covers the whole device and device_caps just the opened node. Without this
        // choice, an output node of vivid could pass as a capture node because a sibling captures.
        uint32_t caps =
            (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        std::string bus = Text(cap.bus_info, sizeof cap.bus_info);
        const std::string prefix = "platform:vivid-";
        // All wanted bits must be present, not just one of them; rfind from position 0 tests
        // whether bus starts with the prefix.
        if ((caps & wanted) != wanted || bus.rfind(prefix, 0) != 0) continue;
        // "platform:vivid-001" leaves "001" after the prefix, which becomes instance 1.
        nodes.push_back(
            {path, std::stoi(bus.substr(prefix.size())), Text(cap.card, sizeof cap.card)});
    }
    ::closedir(dir);
    // readdir promises no order. Comparing numbers puts video2 before video10, which comparing the
    // paths as text would not.
    auto number = [](const VividNode& n) { return std::stoi(n.path.substr(10)); };  // "/dev/video"
    std::sort(nodes.begin(), nodes.end(), [&](const VividNode& a, const VividNode& b) {
        return a.instance != b.instance ? a.instance < b.instance : number(a) < number(b);
    });
    return nodes;
}

std::vector<VividNode> VividCaptureNodes() {
    return VividNodes(V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING);
}

// Gives the lowest-numbered match, as the list is sorted. With no match the path is empty, and an
// Fd opened on it is not ok().
std::string NodeOf(int instance) {
    for (const auto& n : VividCaptureNodes())
        if (n.instance == instance) return n.path;
    return {};
}

std::vector<RawFormat> RawFormats(int fd) {
    std::vector<RawFormat> out;
    for (uint32_t i = 0;; ++i) {
        v4l2_fmtdesc d{};
        d.index = i;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(fd, VIDIOC_ENUM_FMT, &d) != 0) break;
        for (uint32_t s = 0;; ++s) {
            v4l2_frmsizeenum fs{};
            fs.index = s;
            fs.pixel_format = d.pixelformat;
            // A stepwise or continuous size range ends this loop as well, so such a format adds no
            // entries.
            if (Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &fs) != 0 ||
                fs.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
            for (uint32_t k = 0;; ++k) {
                v4l2_frmivalenum fi{};
                fi.index = k;
                fi.pixel_format = d.pixelformat;
                fi.width = fs.discrete.width;
                fi.height = fs.discrete.height;
                if (Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &fi) != 0 ||
                    fi.type != V4L2_FRMIVAL_TYPE_DISCRETE)
                    break;
                out.push_back({d.pixelformat, fs.discrete.width, fs.discrete.height,
                               fi.discrete.numerator, fi.discrete.denominator});
            }
        }
    }
    return out;
}

std::vector<RawInput> RawInputs(int fd) {
    std::vector<RawInput> out;
    for (uint32_t i = 0;; ++i) {
        v4l2_input in{};
        in.index = i;
        if (Ioctl(fd, VIDIOC_ENUMINPUT, &in) != 0) break;
        out.push_back({in.index, Text(in.name, sizeof in.name), in.type, in.status, in.std});
    }
    return out;
}

// Failure is -1 because 0 is a valid input number.
int CurrentInput(int fd) {
    int index = -1;
    return Ioctl(fd, VIDIOC_G_INPUT, &index) == 0 ? index : -1;
}

uint64_t CurrentStd(int fd) {
    v4l2_std_id id = 0;
    return Ioctl(fd, VIDIOC_G_STD, &id) == 0 ? id : 0;
}

// Always asks about tuner 0, whichever input is selected.
uint32_t CurrentFrequency(int fd) {
    v4l2_frequency f{};
    f.tuner = 0;
    return Ioctl(fd, VIDIOC_G_FREQUENCY, &f) == 0 ? f.frequency : 0;
}

v4l2_format CurrentFormat(int fd) {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Ioctl(fd, VIDIOC_G_FMT, &f);
    return f;
}

v4l2_fract CurrentInterval(int fd) {
    v4l2_streamparm p{};
    p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Callers must look for the zero denominator before dividing.
    if (Ioctl(fd, VIDIOC_G_PARM, &p) != 0) return {0, 0};
    return p.parm.capture.timeperframe;
}

bool SetMenuControl(int fd, const std::string& control, const std::string& item) {
    v4l2_queryctrl q{};
    // With this flag the driver returns the first control whose id is above the given one, so the
    // flag alone starts at the beginning.
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (Ioctl(fd, VIDIOC_QUERYCTRL, &q) == 0) {
        if (q.type == V4L2_CTRL_TYPE_MENU && Text(q.name, sizeof q.name) == control) {
            for (int i = q.minimum; i <= q.maximum; ++i) {
                v4l2_querymenu m{};
                m.id = q.id;
                m.index = static_cast<uint32_t>(i);
                // A menu may have gaps, where the query fails; the search goes on to the next item
                // instead of giving up.
                if (Ioctl(fd, VIDIOC_QUERYMENU, &m) != 0 || Text(m.name, sizeof m.name) != item)
                    continue;
                v4l2_control c{q.id, i};
                return Ioctl(fd, VIDIOC_S_CTRL, &c) == 0;
            }
            return false;
        }
        // The driver has overwritten id with the plain id of the control it found. Without setting
        // the flag again, the loop would query that same control forever.
        q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return false;
}

std::string FourccText(uint32_t f) {
    std::string s;
    // The first character is in the lowest byte: 0x56595559 gives "YUYV".
    for (int i = 0; i < 4; ++i) s += static_cast<char>((f >> (8 * i)) & 0xff);
    return s;
}

}  // namespace wk::vivid
