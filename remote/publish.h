#pragma once
// Publishing of one camera's pages to its FTP server in WWW-server mode:
// the static files of the installation and the built pages, uploaded
// through the camera's picture channels (1 WWW, 2 WAP) one after another;
// the first failing step ends the sequence with its code.
#include <array>
#include <string>

#include "notify/sender_channels.h"

namespace wk {

// What a page shows of one camera.
struct PublishedCamera {
    bool exists = false;  // the layout has this camera
    double WWWInterval = 10000.0, WAPInterval = 10000.0;
    bool WAP10 = false, WAP121 = false;
    int WAP121Format = 2;
};

// The publishing camera's folders and switches, and cameras 1 to 4.
struct PublishRequest {
    std::string WWWIndexDir, WWWPictureDir, WAPIndexDir, WAPPictureDir;
    PublishedCamera own;  // the publishing camera
    std::array<PublishedCamera, 4> cameras;
};

// The format a camera's WAP pictures are made in (0 wbmp, 1 gif, 2 jpg), as
// its picture producer chooses it; -1 when it makes none of these.
int WapCardFormat(const PublishedCamera& camera);

// 0 on success; -2 when the channel has no session; else the failing step's
// code (-1 for a build or upload that failed).
int FTP_PublikujWWW(FtpChannel& channel, const PublishRequest& request);
int FTP_PublikujWAP(FtpChannel& channel, const PublishRequest& request);

}  // namespace wk
