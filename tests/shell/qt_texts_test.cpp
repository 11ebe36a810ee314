// Qt's own dialogs speak the program's language.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>

#include "app/shell/application.h"

namespace wk {
namespace {

TEST(QtTexts, StandardDialogsSpeakTheProgramsLanguage) {
    struct Case {
        int lang;
        const char* cancel;  // what Qt's standard Cancel button says
    };
    for (const Case c : {Case{0, "Anuluj"}, Case{2, "Avbryt"}, Case{1, "Cancel"}}) {
        SCOPED_TRACE(c.lang);
        EXPECT_TRUE(LoadQtTranslations(c.lang));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), c.cancel);
    }
    EXPECT_TRUE(LoadQtTranslations(0));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:").toStdString(),
              "Nazwa &pliku:");
    LoadQtTranslations(1);
}

}  // namespace
}  // namespace wk
