// The sounds shipped in resources/: one per camera number in each language
// folder, in the form the generator promises, and loadable as installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/core/globals.h"
#include "camera/sound.h"
#include "platform/audio/audio_output.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

namespace fs = std::filesystem;

// The order matters: the position in this list is also used as LangIndex when the installed sounds
// are loaded.
const char* const kFolders[] = {"Audio", "Audio_ang", "Audio_nor"};

fs::path Shipped(const char* folder, int number) {
    return test::SourceDir() / "resources" / folder / ("Kam" + std::to_string(number) + ".wav");
}

// Checks size, format and length file by file, then that no two cameras in a folder share a sound.
TEST(ShippedSounds, EveryCameraHasAShortMonoSoundInEveryLanguage) {
    for (const char* folder : kFolders) {
        std::set<std::string> distinct;
        for (int n = 1; n <= kAlarmSoundCount; ++n) {
            const fs::path file = Shipped(folder, n);
            SCOPED_TRACE(file.string());
            ASSERT_TRUE(fs::exists(file));
            EXPECT_LT(fs::file_size(file), 100u * 1024u);
            PcmSound pcm;
            std::string error;
            ASSERT_TRUE(LoadWavFile(file.string(), &pcm, &error)) << error;
            EXPECT_EQ(pcm.format, (AudioFormat{22050, 1}));
            const double seconds = static_cast<double>(pcm.Frames()) / pcm.format.rate;
            EXPECT_GT(seconds, 0.6);
            EXPECT_LT(seconds, 2.5);
            // The set holds whole file contents, so two identical files count once and leave it
            // smaller than kAlarmSoundCount. Each folder starts with a new set, so the same sound
            // may occur in two languages.
            distinct.insert(test::ReadFileBytes(file));
        }
        EXPECT_EQ(distinct.size(), static_cast<size_t>(kAlarmSoundCount)) << folder;
    }
}

TEST(ShippedSounds, FfprobeReadsThemAsPcm) {
    if (!test::HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg not installed";
    for (const char* folder : kFolders)
        for (int n : {1, 7, 16}) {
            const fs::path file = Shipped(folder, n);
            int rc = -1;
            const std::string info = test::RunCommand(
                "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of "
                "default=nw=1 '" +
                    file.string() + "'",
                &rc);
            EXPECT_EQ(rc, 0);
            // The text is compared whole, so an extra stream or a different field order would fail
            // as well.
            EXPECT_EQ(info, "codec_name=pcm_s16le\nsample_rate=22050\nchannels=1\n") << file;
        }
}

class InstalledSoundsTest : public test::ExeDirFixture {};

// Runs the program's own loading path on a copy of each folder, with a recording sink in place of
// a sound device.
TEST_F(InstalledSoundsTest, LoadInEachLanguageFromTheProgramFolder) {
    for (int lang = 0; lang < 3; ++lang) {
        SCOPED_TRACE(kFolders[lang]);
        // The language is chosen before the folders are set, and AudioDir is read after both, so
        // the copy goes where the loader will look.
        LangIndex = lang;
        SetProgramFolders(ExeDir);
        fs::copy(test::SourceDir() / "resources" / kFolders[lang], AudioDir);
        AudioOutput output(std::make_unique<RecordingSink>());
        SetCurrentAudioOutput(&output);
        EXPECT_EQ(LoadAlarmSoundsImpl(), 0) << AlarmSoundsError();
        EXPECT_EQ(AlarmSoundList().size(), static_cast<size_t>(kAlarmSoundCount));
        // The output is local to this pass, so the global pointer is cleared before the object
        // goes away. Clearing the sounds keeps one language from satisfying the size check of the
        // next.
        SetCurrentAudioOutput(nullptr);
        ClearAlarmSounds();
    }
}

}  // namespace
}  // namespace wk
