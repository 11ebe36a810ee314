// The capture format list of the chosen device.
#include "settings/formats.h"

#include <exception>

#include "app/core/texts.h"
#include "platform/capture/media_type.h"
#include "settings/config_form.h"

namespace wk {

QString CompressionName(uint32_t compression) {
    const std::string text = CompressionText(compression);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString FormatItemText(const MediaTypeView& m, const QString& suffix, int index) {
    if (!m.hasFormatBlock || m.kind == MediaTypeView::Kind::Other)
        return QString("#%1").arg(index + 1);
    const QString head = QString("%1 %2X%3, %4")
                             .arg(CompressionName(m.compression))
                             .arg(m.width)
                             .arg(m.height)
                             .arg(m.bitCount);
    return m.kind == MediaTypeView::Kind::VideoInfo ? head + " " + suffix : head + suffix;
}

// Item i of ComboBoxFormat must stay media type i of the camera's list, which
// "Format" indexes; so every type gets an item.
void TForm2::ComboBoxDevChange() {
    const int device = ComboBoxDev->ItemIndex();
    if (device < 0) return;
    const QString suffix = QString::fromUtf8(Txt(190));
    ComboBoxFormat->clear();
    try {
        Cameras().ListDeviceFormats(ConfigCamera, device, [&](const MediaTypeView& m) {
            ComboBoxFormat->addItem(FormatItemText(m, suffix, ComboBoxFormat->count()));
        });
    } catch (const std::exception&) {
        // The listing ends; the items so far stay.
    }
}

}  // namespace wk
