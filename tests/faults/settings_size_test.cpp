// Settings files far larger than the program writes: very deep and very
// wide. They must read whole and right; the time they take is measured in
// bench/settings_load.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/settings/registry.h"
#include "platform/settings/store_file.h"
#include "platform/settings/store_format.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

namespace fs = std::filesystem;

std::string DeepPath(int depth) {
    std::string path = "\\";
    for (int i = 0; i < depth; ++i) path += "k" + std::to_string(i % 10) + "\\";
    return path;
}

std::string WideKey(int values) {
    std::string text = "[\\Wide\\]\n";
    for (int i = 0; i < values; ++i)
        text += "\"v" + std::to_string(i) + "\" integer " + std::to_string(i) + "\n";
    return text;
}

class SettingsSize : public ::testing::Test {
  protected:
    void SetUp() override { SetSettingsFile(file_); }
    void TearDown() override { SetSettingsFile({}); }
    test::TempDir dir_;
    fs::path file_ = dir_.path() / "Rejestr.wk";
};

TEST_F(SettingsSize, AKeyFortyThousandLevelsDeepReadsAndSavesWhole) {
    const std::string deep = DeepPath(40000);
    test::WriteFileBytes(file_, "[" + deep + "]\n\"Gleboko\" string \"dno\"\n");
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(deep, false));
        EXPECT_EQ(reg.ReadString("gleboko"), "dno");
        ASSERT_TRUE(reg.OpenKey(DeepPath(39999), false));
        EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"k9"});
        reg.WriteInteger("Obok", 7);
        reg.CloseKey();
    }
    // Saved in proportion to what it holds: the two keys with values, not
    // every level on a line of its own.
    const std::string saved = test::ReadFileBytes(file_);
    EXPECT_LT(saved.size(), 3 * deep.size());
    store::Document doc;
    ASSERT_TRUE(store::LoadDocument(file_, doc, nullptr));
    ASSERT_NE(doc.FindKey(deep), nullptr);
    EXPECT_EQ(doc.FindKey(DeepPath(39999))->Find("OBOK")->value.integer, 7);
    EXPECT_TRUE(doc.DeleteKey(DeepPath(1)));
    EXPECT_EQ(doc.FindKey(deep), nullptr);
    EXPECT_EQ(store::FormatDocument(doc).find("[\\k0"), std::string::npos);
}

TEST_F(SettingsSize, AHundredThousandValuesInOneKeyReadWithTheirDuplicatesFound) {
    const std::string wide = WideKey(100000);
    store::Document doc;
    std::string error;
    ASSERT_TRUE(store::ParseDocument(wide, doc, &error)) << error;
    const store::Key* key = doc.FindKey("\\WIDE\\");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->Values().size(), 100000u);
    EXPECT_EQ(key->Find("V99999")->value.integer, 99999);
    EXPECT_EQ(key->Values()[50000].name, "v50000");
    // A name taken again at the very end is still found, with its line.
    EXPECT_FALSE(store::ParseDocument(wide + "\"V0\" integer 1\n", doc, &error));
    EXPECT_EQ(error.rfind("line 100002:", 0), 0u) << error;
    // Written out and read again, the same.
    ASSERT_TRUE(store::ParseDocument(wide, doc, &error));
    store::Document again;
    ASSERT_TRUE(store::ParseDocument(store::FormatDocument(doc), again, &error)) << error;
    EXPECT_EQ(again.FindKey("\\Wide\\")->Values().size(), 100000u);
}

TEST_F(SettingsSize, AFileChangedByAnotherProgramIsReadAgainEvenAtTheSameSize) {
    test::WriteFileBytes(file_, "[\\A\\]\n\"x\" integer 1\n");
    for (int round = 0; round < 3; ++round) {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey("\\A\\", false));
        EXPECT_EQ(reg.ReadInteger("x"), 1 + round * 4);
        // Rewritten in place, same size, within the same clock tick.
        test::WriteFileBytes(file_,
                             "[\\A\\]\n\"x\" integer " + std::to_string(5 + round * 4) + "\n");
    }
    // Values erased and written again keep their order and their index.
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\B\\", true));
    for (const char* n : {"a", "b", "c"}) reg.WriteInteger(n, 1);
    ASSERT_TRUE(reg.DeleteValue("B"));
    reg.WriteInteger("A", 2);
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(reg.ReadInteger("C"), 1);
    EXPECT_EQ(reg.ReadInteger("a"), 2);
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("\\B\\", false));
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"a", "c"}));
}

}  // namespace
}  // namespace wk
