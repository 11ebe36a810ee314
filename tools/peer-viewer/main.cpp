// peer-viewer: watches one camera of Wyrla Kamera over the peer link; its
// arguments and exit status are in kUsage (--help). The password is read
// from standard input so that it shows up in no process list.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "platform/codec/dib.h"
#include "platform/peer/peer_client.h"
#include "platform/peer/peer_message.h"
#include "video/avi_writer.h"

namespace {

using namespace wk;

struct Args {
    std::string host = "127.0.0.1", session, user, avi, raw;
    int port = 0, camera = 1, frames = 1, fps = 25, timeoutMs = 10000;
    bool find = false;
};

bool ParseInt(const char* text, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < 0 || v > 1000000000) return false;
    out = static_cast<int>(v);
    return true;
}

std::optional<Args> Parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        if (k == "--find") {
            a.find = true;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const char* v = argv[++i];
        bool ok = true;
        if (k == "--host")
            a.host = v;
        else if (k == "--session")
            a.session = v;
        else if (k == "--user")
            a.user = v;
        else if (k == "--avi")
            a.avi = v;
        else if (k == "--raw")
            a.raw = v;
        else if (k == "--port")
            ok = ParseInt(v, a.port);
        else if (k == "--camera")
            ok = ParseInt(v, a.camera);
        else if (k == "--frames")
            ok = ParseInt(v, a.frames);
        else if (k == "--fps")
            ok = ParseInt(v, a.fps) && a.fps > 0;
        else if (k == "--timeout-ms")
            ok = ParseInt(v, a.timeoutMs);
        else
            return std::nullopt;
        if (!ok) return std::nullopt;
    }
    if (a.port <= 0) return std::nullopt;
    if (!a.find && (a.user.empty() || (a.avi.empty() == a.raw.empty()))) return std::nullopt;
    return a;
}

// The next peer message of one of the wanted types from the host.
std::optional<std::vector<uint8_t>> Next(PeerClient& c, int timeoutMs,
                                         std::initializer_list<uint32_t> types) {
    for (;;) {
        auto e = c.Receive(timeoutMs);
        if (!e || e->kind == PeerClient::Event::Closed) return std::nullopt;
        if (e->kind != PeerClient::Event::Data) continue;
        auto m = ParsePeerMessage(e->data.data(), e->data.size());
        if (!m) continue;
        for (uint32_t t : types)
            if (m->MsgType == t) return std::move(e->data);
    }
}

int Run(const Args& a) {
    std::string session = a.session;
    if (session.empty() || a.find) {
        auto found = PeerClient::Enumerate(a.host, a.port, a.timeoutMs);
        if (!found) {
            std::cerr << "no session at " << a.host << ":" << a.port << "\n";
            return 3;
        }
        std::cout << "session " << *found << std::endl;
        if (a.find) return 0;
        session = *found;
    }
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();

    PeerClient c;
    if (const int r = c.Join(a.host, a.port, session, "viewer", a.timeoutMs); r != 0) {
        std::cerr << "join failed (" << r << ")\n";
        return 3;
    }
    const std::string login = a.user + password;
    c.Send(BuildPeerMessage(kPeerLoginRequest, 0, 0, login.data(),
                            static_cast<uint32_t>(login.size())));
    auto answer = Next(c, a.timeoutMs, {kPeerLoginAccepted, kPeerLoginRejected});
    if (!answer) {
        std::cerr << "no answer to the login\n";
        return 5;
    }
    if (ParsePeerMessage(answer->data(), answer->size())->MsgType != kPeerLoginAccepted) {
        std::cerr << "login rejected\n";
        return 4;
    }
    std::cout << "login accepted" << std::endl;

    c.Send(BuildPeerMessage(kPeerFormatRequest, a.camera, 0, nullptr, 0));
    std::optional<BitmapInfoHeader> format;
    while (!format) {
        auto f = Next(c, a.timeoutMs, {kPeerVideoFormat});
        if (!f) {
            std::cerr << "no format for camera " << a.camera << "\n";
            return 6;
        }
        auto m = ParsePeerMessage(f->data(), f->size());
        if (m->CamNo != a.camera || m->DataSize < 40) continue;
        format.emplace();
        std::memcpy(&*format, m->Data, 40);
    }
    std::cout << "format " << format->biWidth << "x" << format->biHeight << " "
              << FourCCToText(format->biCompression) << std::endl;

    std::unique_ptr<TAviWriter> avi;
    std::ofstream raw;
    if (!a.avi.empty()) {
        DibBitmap reference(format->biWidth, std::abs(format->biHeight));
        const DibView view = reference.View();
        avi = std::make_unique<TAviWriter>();
        avi->Open(&view, a.avi, a.fps, format->biCompression);
        if (!avi->Active()) {
            std::cerr << avi->OpenErrorText() << "\n";
            return 8;
        }
    } else {
        raw.open(a.raw, std::ios::binary | std::ios::trunc);
        if (!raw) return 8;
    }

    int got = 0, motion = 0;
    while (got < a.frames) {
        // One frame per request; frames of other cameras (asked for by
        // other peers) are passed over.
        c.Send(BuildPeerMessage(kPeerFrameRequest, a.camera, 0, nullptr, 0));
        std::optional<std::vector<uint8_t>> f;
        std::optional<PeerMessage> m;
        while ((f = Next(c, a.timeoutMs, {kPeerVideoFrame}))) {
            m = ParsePeerMessage(f->data(), f->size());
            if (m->CamNo == a.camera) break;
        }
        if (!f) break;
        if (m->Flag) ++motion;
        if (avi)
            avi->WriteFrame(static_cast<uint32_t>(m->DataSize), m->Data, true);
        else
            raw.write(reinterpret_cast<const char*>(m->Data), m->DataSize);
        ++got;
    }
    bool written = true;
    if (avi) written = avi->Close() && avi->FailedWrites() == 0;
    if (raw.is_open()) {
        raw.close();
        written = !raw.fail();
    }
    std::cout << "frames " << got << " motion " << motion << std::endl;
    if (!written) return 8;
    return got == a.frames ? 0 : 7;
}

constexpr const char* kUsage =
    "usage: peer-viewer --host ADDR --port N --find\n"
    "       peer-viewer --host ADDR --port N --user NAME --camera C --frames N\n"
    "                   (--avi FILE | --raw FILE) [--session NAME] [--fps F]\n"
    "                   [--timeout-ms T]\n"
    "\n"
    "Watches one camera of Wyrla Kamera over its peer link (the program's own\n"
    "protocol over TCP, port 47624 unless the program was given WK_PEER_PORT).\n"
    "The program hosts the link while it is online in LAN mode and gives the\n"
    "frames of a camera whose sharing is on.\n"
    "\n"
    "  --host ADDR       the program's address (default 127.0.0.1)\n"
    "  --port N          the peer link's port\n"
    "  --find            print the session found at the address, and stop\n"
    "  --user NAME       the program's account; its password is read from the\n"
    "                    first line of standard input\n"
    "  --camera C        the camera's number (default 1)\n"
    "  --frames N        how many frames to fetch (default 1)\n"
    "  --avi FILE        write the frames as an AVI clip\n"
    "  --raw FILE        write the frames' bytes one after another\n"
    "  --session NAME    the session to join (default: the one found)\n"
    "  --fps F           the clip's frame rate (default 25)\n"
    "  --timeout-ms T    how long to wait for each answer (default 10000)\n"
    "\n"
    "Exit status: 0 done, 2 usage, 3 no session or the join failed, 4 login\n"
    "rejected, 5 no answer to the login, 6 no format, 7 the frames did not all\n"
    "come, 8 the output could not be written.\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << kUsage;
            return 0;
        }
    auto args = Parse(argc, argv);
    if (!args) {
        std::cerr << kUsage;
        return 2;
    }
    return Run(*args);
}
