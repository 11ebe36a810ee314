// The button column stays locked under the settings window, also when an
// Apply inside it rebuilds the camera layout (a network change does).
#include <QTest>

#include "platform/ui/color_button.h"
#include "platform/ui/tray_icon.h"
#include "tests/shell/shell_fixture.h"

namespace wk::test {
namespace {

using ButtonLock = ShellFixture;

TEST_F(ButtonLock, ALayoutBuiltUnderTheSettingsWindowLeavesTheColumnLocked) {
    TForm1& f = MakeForm();
    f.UnlockMainButtons();
    const std::vector<ColorButton*> column = {
        f.dxfColorButtonx1,    f.dxfColorButtonx4,  f.dxfColorButtonx9,   f.dxfColorButtonx16,
        f.dxfColorButtonAdmin, f.dxfColorButtonMin, f.dxfColorButtonClose};
    bool lockedAfterLayout = false;
    links_.duringShowConfig = [&] {
        f.ClickLayoutButton(4);  // Apply with a network change
        lockedAfterLayout = !f.CoolTrayIcon1->Enabled();
        for (ColorButton* b : column) lockedAfterLayout = lockedAfterLayout && !b->isEnabled();
    };
    QTest::mouseClick(f.dxfColorButtonAdmin, Qt::LeftButton);
    EXPECT_EQ(links_.layouts, std::vector<int>{4});
    EXPECT_TRUE(lockedAfterLayout) << "the column opened under the settings window";
    for (ColorButton* b : column) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(f.CoolTrayIcon1->Enabled());
}

}  // namespace
}  // namespace wk::test
