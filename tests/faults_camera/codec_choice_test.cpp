// The compressor list of the settings window chooses nothing by itself: a
// camera that records without compression logs no codec.
#include <gtest/gtest.h>

#include "app/core/globals.h"
#include "camera/camera_apply.h"
#include "camera/obrazy_kam.h"
#include "settings/config_form.h"
#include "tests/camera/camera_fixture.h"

namespace wk::test {
namespace {

using CodecChoice = CameraFixture;

TEST_F(CodecChoice, NoCompressorIsChosenOrLoggedUntilTheSettingsChooseOne) {
    UseDevices(1);
    CameraSetting s;
    s.compression = 0;
    Configure(0, s);
    Show(1);
    ASSERT_TRUE(ObrazyKam && ObrazyKam->CodecList);
    ASSERT_GT(ObrazyKam->CodecList->count(), 0) << "no compressor listed to choose from";
    ASSERT_EQ(LoadCameraConfig(0), 0);
    EXPECT_EQ(CreateForm2().ComboBoxCompr->ItemIndex(), -1);
    EXPECT_EQ(CreateForm2().ComboBoxCompr->Text(), "");
    ASSERT_EQ(ApplyCameraConfig(0), 0);
    const std::string log = Log();
    const std::string first = ObrazyKam->CodecList->itemText(0).toStdString();
    EXPECT_NE(log.find(" Codec - \r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(" Codec - " + first), std::string::npos) << log;
}

}  // namespace
}  // namespace wk::test
