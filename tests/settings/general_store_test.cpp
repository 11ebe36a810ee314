// The general settings: read with defaults, the controls' limits, the save's
// change detection, the public flags it clears and the autostart entry.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/core/log.h"
#include "settings/config_api.h"
#include "tests/settings/settings_fixture.h"

namespace wk::test {
namespace {

// Checks that three places agree: the stored key, the form's controls and the Cfg copies used at
// run time. A typical test seeds the key, calls ReadGeneralSettings to fill controls and copies,
// edits a control and calls WriteGeneralSettings, which returns 1 for a network change and 0
// otherwise. The Load and Apply calls go further: loading also selects the phone book entry, and
// applying can write the dump and rebuild the panels. The Stored helpers read the key directly, so
// a test can tell what is stored from what is shown.
class GeneralStore : public SettingsTest {
  protected:
    int StoredInt(const char* name) {
        return Stored<int>(RegKeyPath, [&](Registry& r) { return r.ReadInteger(name); });
    }
    std::string StoredString(const char* name) {
        return Stored<std::string>(RegKeyPath, [&](Registry& r) { return r.ReadString(name); });
    }
    // Sets both public flags for cameras 0 up to, but not including, the given count, so that a
    // save has something to clear.
    void SeedFlags(int cameras) {
        for (int cam = 0; cam < cameras; ++cam)
            SeedCamera(cam, [](Registry& r) {
                r.WriteBool("WWW-public", true);
                r.WriteBool("WAP-public", true);
            });
    }
};

// Starts without a key. The read itself must create the values, and the save after it must find
// controls and store equal.
TEST_F(GeneralStore, FirstStartWritesEveryDefaultAndTheNextSaveFindsNoChange) {
    ASSERT_EQ(ReadGeneralSettings(), 0);
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(RegKeyPath, false));
    const struct {
        const char* name;
        RegKind kind;
        int32_t integer;
        const char* text;
    } defaults[] = {
        {"Connect Mode", RegKind::Integer, 0, ""},     {"DialUp", RegKind::String, 0, ""},
        {"DisConnect delay", RegKind::Integer, 0, ""}, {"Mode Comm", RegKind::Integer, 0, ""},
        {"P2P_Lokal_Port", RegKind::Integer, 80, ""},  {"P2P_Forward", RegKind::Integer, 0, ""},
        {"P2P_Zewn_IP", RegKind::String, 0, ""},       {"P2P_Zewn_Port", RegKind::Integer, 0, ""},
        {"AutoUpgrade", RegKind::Integer, 0, ""},      {"AutoStart", RegKind::Integer, 0, ""},
        {"FourCC", RegKind::String, 0, "MP43"}};
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.name);
        // The kind is checked before the value is read with the call for that kind. On/off
        // settings such as P2P_Forward are stored as integers, 0 for off.
        ASSERT_EQ(reg.GetDataType(d.name), d.kind);
        if (d.kind == RegKind::Integer) {
            EXPECT_EQ(reg.ReadInteger(d.name), d.integer);
        } else {
            EXPECT_EQ(reg.ReadString(d.name), d.text);
        }
    }
    // The loop would miss a value that is not in the table; the count catches it. A newly added
    // setting has to be entered above.
    EXPECT_EQ(reg.GetValueNames().size(), std::size(defaults));
    EXPECT_EQ(CfgConnectMode, 0);
    EXPECT_EQ(CfgModeComm, 0);  // the start-up value 1 gives way to the stored 0
    EXPECT_EQ(CfgHttpPort, 80);
    EXPECT_EQ(CfgFourCC, "MP43");
    EXPECT_EQ(F().SpinEditHTTPPort->Value(), 80);
    EXPECT_EQ(F().RadioGroupMode->ItemIndex(), 0);
    // A result of 0 means that writing back untouched defaults does not count as a network change.
    EXPECT_EQ(WriteGeneralSettings(), 0);
}

// Stored values the controls clamp or clear: the copy follows the control,
// the store keeps the old value until the next save writes the control's.
TEST_F(GeneralStore, ControlsLimitWhatIsRead) {
    struct Case {
        const char* name;
        int32_t stored;
        int shown;      // control value or item index
        int copy;       // the Cfg copy after the read
        int32_t saved;  // written by the next save
    };
    // For example, a delay of 100 is shown and copied as 60, stays 100 in the store after the
    // read, and becomes 60 there with the save. The port fields pass even 99999 and -70000 through
    // unchanged.
    const Case cases[] = {
        {"Connect Mode", 7, 3, 3, 3},
        {"Connect Mode", -5, -1, 2, -1},  // -5: the copy keeps 2
        {"DisConnect delay", 100, 60, 60, 60},
        {"DisConnect delay", -3, 0, 0, 0},
        {"P2P_Lokal_Port", 0, 0, 0, 0},
        {"P2P_Lokal_Port", 99999, 99999, 99999, 99999},
        {"P2P_Zewn_Port", -70000, -70000, -70000, -70000},
        {"Mode Comm", 2, 1, 1, 1},
        {"Mode Comm", -1, -1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
        // Replaces only this row's value; the others keep what the previous row's save wrote.
        SeedGeneral([&](Registry& r) { r.WriteInteger(c.name, c.stored); });
        // A known start value makes a skipped assignment visible: for a stored -5 the group shows
        // -1 and the copy is still 2. Mode Comm behaves differently, its copy becoming 0 when
        // nothing is chosen.
        CfgConnectMode = 2;
        ASSERT_EQ(ReadGeneralSettings(), 0);
        const std::string name = c.name;
        int shown = 0, copy = 0;
        if (name == "Connect Mode")
            shown = F().RadioGroupConnectMode->ItemIndex(), copy = CfgConnectMode;
        if (name == "DisConnect delay")
            shown = F().SpinEditModemDelay->Value(), copy = CfgDisconnectDelay;
        if (name == "P2P_Lokal_Port") shown = F().SpinEditHTTPPort->Value(), copy = CfgHttpPort;
        if (name == "P2P_Zewn_Port")
            shown = F().SpinEditPortForward->Value(), copy = CfgExternalPort;
        if (name == "Mode Comm") shown = F().RadioGroupMode->ItemIndex(), copy = CfgModeComm;
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(copy, c.copy);
        // The read alone must not write the limited value back.
        EXPECT_EQ(StoredInt(c.name), c.stored);
        // Both 0 and 1 are fine here, because a limited value may itself count as a network
        // change; only a negative result is an error.
        ASSERT_GE(WriteGeneralSettings(), 0);
        EXPECT_EQ(StoredInt(c.name), c.saved);
    }
}

TEST_F(GeneralStore, AValueOfTheWrongKindStopsTheReadThere) {
    SeedGeneral([](Registry& r) {
        r.WriteInteger("Connect Mode", 3);
        r.WriteString("DialUp", "Orange");
        // The number is stored as text. Values are read in a fixed order, so Connect Mode and
        // DialUp before it are taken over and everything after it is left alone.
        r.WriteString("DisConnect delay", "10");
        r.WriteInteger("Mode Comm", 1);
    });
    CfgModeComm = 1;
    // Differs from the stored 1, so a group still at 0 after the read proves that Mode Comm was
    // not reached.
    F().RadioGroupMode->SetItemIndex(0);
    EXPECT_EQ(ReadGeneralSettings(), -1);
    EXPECT_EQ(CfgConnectMode, 3);
    EXPECT_EQ(CfgDialUpEntry, "Orange");
    EXPECT_EQ(F().RadioGroupMode->ItemIndex(), 0);  // not reached
    // The defaults for later missing values are not written either once the read has stopped.
    EXPECT_FALSE(
        Stored<bool>(RegKeyPath, [](Registry& r) { return r.ValueExists("P2P_Lokal_Port"); }));
}

// A value of the wrong kind stops the program with the store's error box;
// the log says which value of which key and what was wrong with it.
TEST_F(GeneralStore, AValueOfTheWrongKindIsLoggedWithItsKeyNameAndFault) {
    struct Case {
        const char* name;
        std::function<void(Registry&)> seed;
        const char* fault;
    };
    const Case cases[] = {
        {"FourCC", [](Registry& r) { r.WriteInteger("FourCC", 5); }, "not a string"},
        {"Mode Comm", [](Registry& r) { r.WriteString("Mode Comm", "1"); }, "not an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bad FourCC of the first case is still stored during the second. The second case
        // works because Mode Comm is read earlier and stops the read before FourCC is reached.
        SeedGeneral(c.seed);
        EXPECT_EQ(ReadGeneralSettings(), -1);
        const std::string log = LogText();
        // Searches from the end, since the log still holds the entry of the case before.
        const size_t at = log.rfind("Blad odczytu ustawien");
        ASSERT_NE(at, std::string::npos) << log;
        // Cuts the entry off at its line break, so the three checks below cannot be met by text
        // from another line.
        const std::string line = log.substr(at, log.find('\n', at) - at);
        // Looks for the name inside its quotation marks, so that the same words elsewhere in the
        // line do not count.
        EXPECT_NE(line.find("\"" + std::string(c.name) + "\""), std::string::npos) << line;
        EXPECT_NE(line.find("Wyrla Kamera"), std::string::npos) << line;
        EXPECT_NE(line.find(c.fault), std::string::npos) << line;
    }
}

// A settings file that cannot be read: nothing is read or saved, and
// nothing changes, neither the controls nor the copies.
TEST_F(GeneralStore, AnUnreadableStoreChangesNothing) {
    const auto folder = dir_.path() / "not-a-file";
    // A directory in place of the settings file gives a path that exists but cannot be read as a
    // file.
    std::filesystem::create_directories(folder);
    SetSettingsFile(folder);
    F().SpinEditHTTPPort->SetValue(8080);
    CfgHttpPort = 8080;
    EXPECT_EQ(ReadGeneralSettings(), 0);
    EXPECT_EQ(F().SpinEditHTTPPort->Value(), 8080);
    // 1 is the start-up value. Had the read gone on to the defaults, the copy would be 0.
    EXPECT_EQ(CfgModeComm, 1);
    EXPECT_EQ(WriteGeneralSettings(), 0);
    EXPECT_EQ(ReadCameraSettings(0), 0);
    EXPECT_EQ(WriteCameraSettings(0), 0);
    // The device read reports the failure with -1, while the other reads and saves return 0.
    EXPECT_EQ(ReadCameraDevice(0), -1);
    // The save gives up before it reaches the autostart entry.
    EXPECT_TRUE(autoStarts_.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(GeneralStore, HandEditedFourCCIsUsedAndNeverOverwritten) {
    SeedGeneral([](Registry& r) { r.WriteString("FourCC", "XVID"); });
    ASSERT_EQ(ReadGeneralSettings(), 0);
    EXPECT_EQ(CfgFourCC, "XVID");
    // The save must leave the stored text as it is and not put the default MP43 in its place.
    ASSERT_EQ(WriteGeneralSettings(), 0);
    EXPECT_EQ(StoredString("FourCC"), "XVID");
}

TEST_F(GeneralStore, ValueNamesMatchWithoutRegardToCase) {
    SeedGeneral([](Registry& r) { r.WriteInteger("connect MODE", 2); });
    ASSERT_EQ(ReadGeneralSettings(), 0);
    EXPECT_EQ(F().RadioGroupConnectMode->ItemIndex(), 2);
    const auto names =
        Stored<std::vector<std::string>>(RegKeyPath, [](Registry& r) { return r.GetValueNames(); });
    // Exactly one name may match. Two would mean that the read missed the seeded spelling and
    // added its own value with the default.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) {
                                return QString::fromStdString(n).compare("Connect Mode",
                                                                         Qt::CaseInsensitive) == 0;
                            }),
              1);
}

// Which edits count as a network change, and which clear the public flags
// of cameras 1 to 4 (camera 5 is never touched).
TEST_F(GeneralStore, SaveDetectsNetworkChanges) {
    struct Case {
        const char* what;
        std::function<void(TForm2&)> edit;
        int result;
        bool flagsCleared;
    };
    // The connection mode and the dial-up entry count as network changes but keep the public
    // flags. The outside address, the ports and forwarding clear them as well.
    const Case cases[] = {
        {"nothing", [](TForm2&) {}, 0, false},
        {"delay", [](TForm2& f) { f.SpinEditModemDelay->SetValue(15); }, 0, false},
        {"auto upgrade", [](TForm2& f) { f.CheckBoxWersjaNew->SetChecked(true); }, 0, false},
        {"auto start", [](TForm2& f) { f.CheckBoxAutoStart->SetChecked(true); }, 0, false},
        {"connect mode", [](TForm2& f) { f.RadioGroupConnectMode->SetItemIndex(1); }, 1, false},
        {"dial-up entry", [](TForm2& f) { f.ComboBoxDialUp->setEditText("Orange"); }, 1, false},
        {"outside IP", [](TForm2& f) { f.EditIPForward->setText("83.1.2.3"); }, 1, true},
        {"HTTP port", [](TForm2& f) { f.SpinEditHTTPPort->SetValue(8080); }, 1, true},
        {"forwarding", [](TForm2& f) { f.CheckBoxP2PForward->SetChecked(true); }, 1, true},
        {"outside port", [](TForm2& f) { f.SpinEditPortForward->SetValue(8081); }, 1, true},
        {"mode and port",
         [](TForm2& f) {
             // Two changes in one save still give the result 1; it is a yes or no, not a count.
             f.RadioGroupMode->SetItemIndex(1);
             f.SpinEditHTTPPort->SetValue(81);
         },
         1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each row, because the row before may have cleared them.
        SeedFlags(5);
        // Edits of earlier rows are stored by now and come back with this read, so a row's edit is
        // the only difference the save can find. A new row must pick a value unlike the one
        // stored: the last row uses port 81 because 8080 is already there.
        ASSERT_EQ(ReadGeneralSettings(), 0);
        c.edit(F());
        EXPECT_EQ(WriteGeneralSettings(), c.result);
        // Indexes 0 to 3 are the cameras numbered 1 to 4; index 4 below is camera 5.
        for (int cam = 0; cam < 4; ++cam) {
            EXPECT_EQ(CameraBool(cam, "WWW-public"), !c.flagsCleared) << cam;
            EXPECT_EQ(CameraBool(cam, "WAP-public"), !c.flagsCleared) << cam;
        }
        EXPECT_TRUE(CameraBool(4, "WWW-public"));
        // The next save finds the edit stored.
        EXPECT_EQ(WriteGeneralSettings(), 0);
    }
}

// The copies must be current right after the save, without another read, since nothing else here
// refreshes them.
TEST_F(GeneralStore, SaveSetsTheCopiesFromTheControls) {
    ASSERT_EQ(ReadGeneralSettings(), 0);
    F().RadioGroupConnectMode->SetItemIndex(3);
    F().ComboBoxDialUp->setEditText("Orange");
    F().SpinEditModemDelay->SetValue(7);
    F().RadioGroupMode->SetItemIndex(1);
    F().CheckBoxP2PForward->SetChecked(true);
    F().EditIPForward->setText("83.1.2.3");
    F().SpinEditPortForward->SetValue(8081);
    F().CheckBoxWersjaNew->SetChecked(true);
    ASSERT_EQ(WriteGeneralSettings(), 1);
    EXPECT_EQ(CfgConnectMode, 3);
    EXPECT_EQ(CfgDialUpEntry, "Orange");
    EXPECT_EQ(CfgDisconnectDelay, 7);
    EXPECT_EQ(CfgModeComm, 1);
    EXPECT_TRUE(CfgPortForward);
    EXPECT_EQ(CfgExternalIP, "83.1.2.3");
    EXPECT_EQ(CfgExternalPort, 8081);
    EXPECT_TRUE(CfgAutoUpgrade);
    EXPECT_EQ(StoredInt("Connect Mode"), 3);
}

TEST_F(GeneralStore, AutoStartEntryFollowsTheBoxAndTheLanguage) {
    // Set before the save, because the entry is written with the current language; index 1 gives
    // the argument "ang".
    LangIndex = 1;
    ASSERT_EQ(ReadGeneralSettings(), 0);
    F().CheckBoxAutoStart->SetChecked(true);
    ASSERT_EQ(WriteGeneralSettings(), 0);
    F().CheckBoxAutoStart->SetChecked(false);
    ASSERT_EQ(WriteGeneralSettings(), 0);
    // Each save calls the autostart service once, with the box checked or not. The language is
    // checked only for the entry that is switched on.
    ASSERT_EQ(autoStarts_.size(), 2u);
    EXPECT_EQ(autoStarts_[0], std::make_pair(true, std::string("ang")));
    EXPECT_EQ(autoStarts_[1].first, false);
}

// The real entry: an XDG autostart file whose Exec line starts the program
// (path with a blank) in English, checked with desktop-file-validate.
TEST_F(GeneralStore, AutoStartWritesAValidDesktopEntry) {
    // Brings back the real autostart service, which the fixture otherwise replaces with a
    // recorder.
    ResetServices();
    // The blank in the path is the point of the test: without quoting, the Exec line would split
    // into the wrong words.
    Services().programPath = [] { return std::string("/opt/Wyrla Kamera/wyrlakamera"); };
    Services().readStoredUser = [](std::string&) { return -1; };
    TempDir config;
    // Sends the entry to a temporary folder. The destructor removes the variable even when an
    // assertion leaves the test early, and it runs before the folder object is destroyed, as that
    // was declared first.
    struct ConfigHome {
        explicit ConfigHome(const std::string& dir) { setenv("XDG_CONFIG_HOME", dir.c_str(), 1); }
        ~ConfigHome() { unsetenv("XDG_CONFIG_HOME"); }
    } home(config.str());
    LangIndex = 1;
    ASSERT_EQ(ReadGeneralSettings(), 0);
    F().CheckBoxAutoStart->SetChecked(true);
    ASSERT_EQ(WriteGeneralSettings(), 0);
    const auto entry = config.path() / "autostart" / "DodadOdizar.desktop";
    ASSERT_TRUE(std::filesystem::exists(entry));
    // The two outside tools are optional, and where one is missing only its check is left out.
    if (HaveProgram("desktop-file-validate")) {
        int rc = 0;
        const std::string out =
            RunCommand("desktop-file-validate '" + entry.string() + "' 2>&1", &rc);
        EXPECT_EQ(rc, 0) << out;
    }
    if (HaveProgram("python3")) {
        // Drops the five characters of "Exec=" and splits the rest by shell quoting rules. The
        // path with its blank must come out as one word, followed by the language.
        const std::string split = RunCommand(
            "python3 -c 'import shlex,sys\nfor l in open(sys.argv[1]):\n  l=l.strip()\n  "
            "if l.startswith(\"Exec=\"): print(shlex.split(l[5:]))' '" +
            entry.string() + "'");
        EXPECT_EQ(split, "['/opt/Wyrla Kamera/wyrlakamera', 'ang']\n");
    }
    F().CheckBoxAutoStart->SetChecked(false);
    ASSERT_EQ(WriteGeneralSettings(), 0);
    EXPECT_FALSE(std::filesystem::exists(entry));
    ASSERT_EQ(WriteGeneralSettings(), 0);  // nothing to remove: no error
    // No autostart message may be in the log up to here. This also gives meaning to the last check
    // of the test, which expects one after the forced failure.
    EXPECT_EQ(LogText().find("autostart"), std::string::npos);

    // The folder cannot be made: the save goes on and the failure is logged.
    std::filesystem::remove_all(config.path() / "autostart");
    // An ordinary file now occupies the name of the folder, so creating the folder must fail.
    WriteFileBytes(config.path() / "autostart", "not a folder");
    F().CheckBoxAutoStart->SetChecked(true);
    // The failure does not change the result, and the choice is stored all the same.
    EXPECT_EQ(WriteGeneralSettings(), 0);
    EXPECT_TRUE(Stored<bool>(RegKeyPath, [](Registry& r) { return r.ReadBool("AutoStart"); }));
    EXPECT_NE(LogText().find("autostartu"), std::string::npos);
}

TEST_F(GeneralStore, DialUpEntryIsChosenFromThePhoneBook) {
    dialUp_ = {"Orange", "Plus", "Plus"};
    SeedGeneral([](Registry& r) { r.WriteString("DialUp", "Plus"); });
    // Loading fills the list from the phone book and then looks for the stored name. With the same
    // name at positions 1 and 2, the later one is selected.
    ASSERT_EQ(LoadGeneralConfig(), 0);
    EXPECT_EQ(F().ComboBoxDialUp->count(), 3);
    EXPECT_EQ(F().ComboBoxDialUp->ItemIndex(), 2);  // the last equal entry
    EXPECT_EQ(ApplyGeneralConfig(), 0);

    // An entry no longer in the phone book: nothing chosen, OK stores "".
    SeedGeneral([](Registry& r) { r.WriteString("DialUp", "Era"); });
    ASSERT_EQ(LoadGeneralConfig(), 0);
    EXPECT_EQ(F().ComboBoxDialUp->ItemIndex(), -1);
    EXPECT_EQ(F().ComboBoxDialUp->Text(), "");
    EXPECT_EQ(ApplyGeneralConfig(), 0);  // a network change, but no panel set to rebuild
    EXPECT_TRUE(layoutClicks_.empty());
    EXPECT_EQ(StoredString("DialUp"), "");
}

TEST_F(GeneralStore, LoadEnablesTheDialUpControlsOnlyForDialOnDemand) {
    // The order 2, 3, 1 makes the controls go from disabled to enabled and back, so both
    // directions are covered.
    for (const auto& [mode, enabled] :
         {std::pair{2, false}, std::pair{3, true}, std::pair{1, false}}) {
        // The mode is copied into a capture of its own because C++17 does not let a lambda capture
        // a structured binding directly.
        SeedGeneral([m = mode](Registry& r) { r.WriteInteger("Connect Mode", m); });
        ASSERT_EQ(LoadGeneralConfig(), 0);
        EXPECT_EQ(OwnEnabled(F().ComboBoxDialUp), enabled) << mode;
        EXPECT_EQ(OwnEnabled(F().SpinEditModemDelay), enabled) << mode;
    }
}

// After a network change the general dump is written and the layout button
// of the panel set's camera count is clicked (any other count: 4).
TEST_F(GeneralStore, ApplyAfterANetworkChangeRebuildsThePanelSet) {
    // The second number is the button expected to be clicked, 0 standing for none: a count of 6
    // has no button of its own and falls back to 4, while -1 stands for no panel set.
    for (const auto& [count, clicked] :
         {std::pair{9, 9}, std::pair{16, 16}, std::pair{6, 4}, std::pair{-1, 0}}) {
        SCOPED_TRACE(count);
        panelCount_ = count;
        layoutClicks_.clear();
        ASSERT_EQ(LoadGeneralConfig(), 0);
        // Adding 1 to the loaded port makes each round a real change. From the default 80 the four
        // rounds store 81, 82, 83 and 84.
        F().SpinEditHTTPPort->SetValue(F().SpinEditHTTPPort->Value() + 1);
        // Applying returns 0 after a network change too, unlike WriteGeneralSettings with its 1;
        // the change shows only in the dump and the clicks.
        EXPECT_EQ(ApplyGeneralConfig(), 0);
        EXPECT_EQ(layoutClicks_, clicked ? std::vector<int>{clicked} : std::vector<int>{});
    }
    const std::string log = LogText();
    EXPECT_NE(log.find("--- Konfiguracja ogólna"), std::string::npos);
    layoutClicks_.clear();
    // A panel set that could be rebuilt is present again, so the missing click can only come from
    // the unchanged settings.
    panelCount_ = 4;
    const size_t lines = LogLines().size();
    EXPECT_EQ(ApplyGeneralConfig(), 0);  // nothing changed: no dump, no rebuild
    EXPECT_TRUE(layoutClicks_.empty());
    EXPECT_EQ(LogLines().size(), lines);
}

}  // namespace
}  // namespace wk::test
