#include "remote/publish.h"

#include "app/core/globals.h"
#include "remote/publish_pages.h"

namespace wk {

// WAP10 wins over WAP121. With WAP10 off and WAP121 on, WAP121Format 1 gives 1, while 3 is out of
// range and gives -1.
int WapCardFormat(const PublishedCamera& camera) {
    if (camera.WAP10) return 0;
    if (camera.WAP121 && camera.WAP121Format >= 0 && camera.WAP121Format <= 2)
        return camera.WAP121Format;
    return -1;
}

int FTP_PublikujWWW(FtpChannel& channel, const PublishRequest& r) {
    try {
        if (channel.Connected()) {
            // The results of MakeDir are not looked at; the session is tested again below because
            // it may have been lost meanwhile.
            channel.MakeDir(r.WWWIndexDir);
            channel.MakeDir(r.WWWPictureDir);
        }
        // Nothing uploaded is no success.
        if (!channel.Connected()) return -2;
        int rc = 0;
        if ((rc = channel.SendFile("php_ver.php", WwwDir, r.WWWIndexDir, false)) != 0) return rc;
        if ((rc = channel.SendFile("index.html", WwwDir, r.WWWIndexDir, false)) != 0) return rc;
        if ((rc = channel.SendFile("dvr_mini.html", WwwDir, r.WWWPictureDir, false)) != 0)
            return rc;
        if ((rc = channel.SendFile("tlo_dvr_mini.jpg", WwwDir, r.WWWPictureDir, false)) != 0)
            return rc;
        std::string name;
        std::array<bool, 4> shown{};
        for (size_t i = 0; i < 4; ++i) shown[i] = r.cameras[i].exists;
        if ((rc = BuildObrazX4Html(name, r.own.WWWInterval, shown)) != 0) return rc;
        if ((rc = channel.SendFile(name, WwwDir, r.WWWPictureDir, true)) != 0) return rc;
        for (int n = 1; n <= 4; ++n) {
            const PublishedCamera& c = r.cameras[static_cast<size_t>(n - 1)];
            // A camera outside the layout still gets its page, without a picture and with a
            // refresh of 10000 / 1000 = 10 seconds.
            if ((rc = BuildObrazHtml(n, name, c.exists ? c.WWWInterval : 10000.0, c.exists)) != 0)
                return rc;
            if ((rc = channel.SendFile(name, WwwDir, r.WWWPictureDir, true)) != 0) return rc;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

int FTP_PublikujWAP(FtpChannel& channel, const PublishRequest& r) {
    try {
        if (channel.Connected()) {
            channel.MakeDir(r.WAPIndexDir);
            channel.MakeDir(r.WAPPictureDir);
        }
        if (!channel.Connected()) return -2;
        int rc = 0;
        if ((rc = channel.SendFile("php_ver.php", WwwDir, r.WWWIndexDir, false)) != 0) return rc;
        if ((rc = channel.SendFile("index.wml", WapDir, r.WAPIndexDir, false)) != 0) return rc;
        if ((rc = channel.SendFile("index_bw.wml", WapDir, r.WAPIndexDir, false)) != 0) return rc;

        // Every card, and the menu's link to it, follows the format in which
        // the camera it shows makes its pictures, so no link points at a
        // file that is never uploaded. A camera outside the layout shows the
        // publishing camera's format.
        std::array<int, 4> formats{};
        CardSuffixes suffixes;
        for (size_t i = 0; i < 4; ++i) {
            const PublishedCamera& c = r.cameras[i];
            const PublishedCamera& shown = c.exists ? c : r.own;
            formats[i] = WapCardFormat(shown);
            if (formats[i] < 0)
                suffixes.emplace_back();  // no card below: no link to it
            else
                suffixes.emplace_back(formats[i] == 0 ? "_bw" : "");
        }
        // The menu is the one of the publishing camera's own format.
        const int own = WapCardFormat(r.own);
        if (own < 0) return 0;  // no WAP 1.x pages: the static part is all
        std::string menu;
        if ((rc = BuildMenuWml(own, menu, suffixes)) != 0) return rc;
        if ((rc = channel.SendFile(menu, WapDir, r.WAPPictureDir, true)) != 0) return rc;
        const std::string menuName = menu.substr(0, menu.size() - 4);
        for (int n = 1; n <= 4; ++n) {
            const size_t i = static_cast<size_t>(n - 1);
            if (formats[i] < 0) continue;
            const PublishedCamera& c = r.cameras[i];
            std::string card;
            if ((rc = BuildObrazWml(formats[i], n, card, c.exists ? c.WAPInterval : 10000.0,
                                    menuName)) != 0)
                return rc;
            if ((rc = channel.SendFile(card, WapDir, r.WAPPictureDir, true)) != 0) return rc;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

}  // namespace wk
